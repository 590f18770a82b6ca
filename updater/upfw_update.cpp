// Update driver (A/B slots): writes the kernel and root file system into the
// slot that is not running, optionally the boot loader, reads every written
// partition back, and only at the end switches bootargs and bootcmd.
#include "upfw_update.h"

#include "fw_records.h"
#include "platform.h"
#include "upfw_package.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>

namespace {

// Fills only the target fields of an update item; offset, size, flag, addr, version and date stay
// zero until the write loop copies them from the package entry.
void plan_item(update_item* item, const mtd_part& part, int index)
{
    memset(item, 0, sizeof(*item));
    snprintf(item->device, sizeof(item->device), "%s", part.device);
    // The fixed partition name: the record's own name is empty when the record is absent.
    snprintf(item->name, sizeof(item->name), "%s", fw_part_names[index]);
    item->pad = 1;
}

// A boot loader is written only for the installed memory class and never downgraded.
bool boot_loader_fits(const upfw_entry& e, const fw_record& uboot)
{
    // Memory class is byte 1 of the version, so it must match the installed boot loader's byte 1.
    // Equal versions pass, so the same boot loader can be rewritten. Example: 0x01020305 against
    // installed 0x01020304 has byte 1 = 0x03 in both, and 0x01020305 >= 0x01020304, so it fits.
    return upfw_entry_present(e) && upfw_ver_byte(e.version, 1) == upfw_ver_byte(uboot.version, 1) &&
           e.version >= uboot.version;
}

}  // namespace

int UPFW_run_update(const char* path)
{
    const int slot = get_running_slot();
    printf("\n\nstart UPFW_run_update\n\n");
    printf("Verify image %s \n", path);
    // The whole package is CRC-checked before its header is trusted, and a mismatch returns -2
    // before anything is written.
    if (check_img_crc(path) != 0) {
        fprintf(stderr, "Verify update firmware faild!\n");
        return -2;
    }
    upfw_header hdr;
    if (image_get_header_info(path, &hdr) != 0) {
        fprintf(stderr, "image_get_header_info faild!\n");
        return -1;
    }

    // The result is not checked; if the folder cannot be made, the tool extraction below fails and
    // returns -1.
    make_dir_path(UPFW_TOOL_CONFIG_DIR);
    int fd = plat_open(path, O_RDONLY, 0);
    if (fd < 0) {
        perror("open output imager");
        return -1;
    }
    struct stat st;
    if (plat_fstat(fd, &st) < 0) {
        perror("fstat output imager");
        plat_close(fd);
        return -1;
    }
    // Every present entry named "tool" is extracted to the same path, so a later one replaces an
    // earlier one. This happens before the partition table is read, so the file is left in place
    // even when a later step fails.
    for (const upfw_entry& e : hdr.entries) {
        if (!upfw_entry_present(e) || !upfw_entry_name_is(e, "tool"))
            continue;
        printf("Create file: %s \n", UPFW_TOOL_CONFIG_PATH);
        if (extract_package_entry(fd, UPFW_TOOL_CONFIG_PATH, e.offset, e.size) != 0) {
            plat_close(fd);
            perror("Read tool failed!!!!");
            return -1;
        }
    }
    plat_close(fd);

    part_table t;
    mtd_part parts[FW_PART_COUNT];
    printf("Get old ptb information!");
    if (flprog_get_part_table(&t) != 0) {
        fprintf(stderr, "flprog_get_part_table faild!\n");
        return -4;
    }
    printf("Get mtd device information!");
    if (get_mtd_info(parts) != 0) {
        fprintf(stderr, "get_mtd_info faild!\n");
        return -4;
    }

    // Root slot digit in bootargs (in memory only).
    char* fs = strstr(t.bootargs, "=fs");
    if (!fs) {
        printf("cmdline: %s \n", t.bootargs);
        fprintf(stderr, "bootargs not find fs, maybe NFS!\n");
        return -4;
    }
    // The root digit must name the running slot and is flipped to the other one. Example: slot 1
    // with "=fs1" becomes "=fs2". A mismatch, or a '\0' after "=fs", returns -10 before any flash
    // write.
    if (slot == 2 && fs[3] == '2') {
        fs[3] = '1';
        printf("  current is fs2 ");
    } else if (slot == 1 && fs[3] == '1') {
        fs[3] = '2';
        printf("  current is fs1 ");
    } else {
        fprintf(stderr, "unknow fs partition or current fs mismatch bootargs fs!\n");
        return -10;
    }

    // Kernel slot digit in bootcmd; never written past the text's end.
    char* ker = strstr(t.bootcmd, "ker");
    if (!ker || ker[3] == '\0') {
        fprintf(stderr, " bootcmd is null!\n");
        return -4;
    }
    // The kernel digit is set without checking its current value; any slot other than 2 is treated
    // as slot 1.
    if (slot == 2) {
        ker[3] = '1';
        printf("  current is ker2 ");
    } else {
        ker[3] = '2';
        printf("  current is ker1 ");
    }

    // Drop a static address token; the whole text is worked on, never cut.
    char* ip = strstr(t.bootargs, " ip=");
    if (ip) {
        printf("bootargs have ip");
        char* next = strchr(ip + 1, ' ');
        if (next)
            memmove(ip, next, strlen(next) + 1);
        else
            printf("bootargs do not have blank");
    } else {
        printf("bootcmd do not have ip");
    }

    const upfw_entry* ent = hdr.entries;
    const fw_record& uboot = t.rec[PART_UBOOT];
    printf("1111start to check UPFW_BLD===(%d, %d, %d, %d, %d, %d)\n", static_cast<int>(ent[UPFW_SLOT_BLD].size),
           static_cast<int>(ent[UPFW_SLOT_BLD].offset), upfw_ver_byte(ent[UPFW_SLOT_BLD].version, 1),
           upfw_ver_byte(uboot.version, 1), static_cast<int>(ent[UPFW_SLOT_BLD].version),
           static_cast<int>(uboot.version));
    // Zeroing keeps items that are not planned empty; only slots flagged in planned are written.
    update_item items[UPFW_SLOT_COUNT];
    unsigned char planned[UPFW_SLOT_COUNT] = {};
    memset(items, 0, sizeof(items));
    if (boot_loader_fits(ent[UPFW_SLOT_BLD], uboot)) {
        plan_item(&items[UPFW_SLOT_BLD], parts[PART_UBOOT], PART_UBOOT);
        planned[UPFW_SLOT_BLD] = 1;
    }
    // The second boot loader image goes to the same u-boot partition. It is judged against the
    // same installed record, which is not updated after the first image is written.
    if (boot_loader_fits(ent[UPFW_SLOT_BLD2], uboot)) {
        plan_item(&items[UPFW_SLOT_BLD2], parts[PART_UBOOT], PART_UBOOT);
        planned[UPFW_SLOT_BLD2] = 1;
    }
    // Missing root or kernel images stop the update here, before any flash write, even when a boot
    // loader is already planned.
    if (!upfw_entry_present(ent[UPFW_SLOT_FS])) {
        fprintf(stderr, "No filesys image!\n");
        return -10;
    }
    // The root and kernel images go to the inactive slot: running slot 1 targets FS2/KER2, any
    // other slot targets FS1/KER1.
    const int fs_part = slot == 1 ? PART_FS2 : PART_FS1;
    plan_item(&items[UPFW_SLOT_FS], parts[fs_part], fs_part);
    planned[UPFW_SLOT_FS] = 1;
    if (!upfw_entry_present(ent[UPFW_SLOT_KER])) {
        fprintf(stderr, "No filesys image!\n");
        return -9;
    }
    const int ker_part = slot == 1 ? PART_KER2 : PART_KER1;
    plan_item(&items[UPFW_SLOT_KER], parts[ker_part], ker_part);
    planned[UPFW_SLOT_KER] = 1;

    // The second boot loader is written last, after the kernel and root file system have been
    // written and verified.
    static const int order[] = {UPFW_SLOT_BLD, UPFW_SLOT_KER, UPFW_SLOT_FS, UPFW_SLOT_BLD2};
    for (int s : order) {
        if (!planned[s])
            continue;
        update_item& item = items[s];
        const upfw_entry& e = ent[s];
        item.offset = e.offset;
        item.size = e.size;
        item.flag = e.flag;
        item.addr = e.addr;
        item.version = e.version;
        item.date = e.date;
        printf("Update %s partition:[%d]\n", item.name, s);
        printf("dev \t    = %s\n", item.device);
        printf("offset   = 0x%08X\n", item.offset);
        printf("size\t    = 0x%08X (%d K)\n", item.size, static_cast<int>(item.size / 1024));
        printf("addr\t    = 0x%08X\n", item.addr);
        printf("flag\t    = 0x%08X\n", item.flag);
        printf("date\t    = %d/%d/%d\n\n", upfw_date_year(item.date), upfw_date_month(item.date),
               upfw_date_day(item.date));
        printf("version = %d.%d.%d.%d\n\n", upfw_ver_byte(item.version, 3), upfw_ver_byte(item.version, 2),
               upfw_ver_byte(item.version, 1), upfw_ver_byte(item.version, 0));
        drop_page_cache();
        int rc = nand_flash_write_file(path, &item);
        // A write failure is marked with 0x800. A verify failure keeps the verifier's code.
        if (rc != 0) {
            rc |= 0x800;
        } else {
            drop_page_cache();
            rc = verify_flash_image(&item, e.crc32, &t);
        }
        if (rc != 0) {
            // The partition bit is added to the code. Example: a root write returning 1 gives
            // 1|0x800|0x400 = 0xC01. Returning here leaves the boot variables unchanged, but a
            // boot loader written earlier stays written.
            const int bit = (s == UPFW_SLOT_KER) ? 0x200 : (s == UPFW_SLOT_FS) ? 0x400 : 0x100;
            return rc | bit;
        }
    }

    // The boot variables are stored only after every planned image has been written and verified;
    // a failure returns positive 18.
    if (set_boot_args(&t) != 0) {
        fprintf(stderr, "set boot args  faild!\n");
        return 18;
    }
    printf("\n\n end UPFW_run_update \n\n");
    return 0;
}
