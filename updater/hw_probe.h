// Product code ("chipinfo"), the recognition-engine code and the hardware
// probes: the product-code EEPROM on the I2C bus and the PHY over MDIO.
#pragma once

#include <stdint.h>

struct upfw_header;

enum { CHIPINFO_LEN = 32 };

// Built-in product code, used only when neither the environment nor the EEPROM yields one.
#define CHIPINFO_DEFAULT "00000000000000000000000000000000"

int read_chipinfo(char* buffer);
int store_chipinfo(const char* code);
int refresh_ai_engine_code(char* code);
int check_ai_capability(const upfw_header* header, char* code);
// Bit of an engine code in the capability mask, or -1 when the code has none.
int ai_engine_bit(const char* code2);

int eeprom_open(void);
void eeprom_close(int fd);
int eeprom_read(int fd, unsigned first, unsigned count, unsigned char* buffer);
int eeprom_write(int fd, unsigned first, unsigned count, const unsigned char* bytes);
int chipinfo_eeprom_open(void);
void chipinfo_eeprom_close(int fd);
int chipinfo_eeprom_read(int fd, unsigned first, unsigned count, unsigned char* buffer);

int mdio_map(void);
void mdio_unmap(void);
int mdio_wait_ready(void);
int read_phy_id(int phy_addr, int reg);
