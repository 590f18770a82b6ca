// The C library's allocation functions, counted (see AllocCount.h). glibc
// exports its own implementations as __libc_*; definitions in the program
// take precedence over the shared C library's for every caller.
#include "AllocCount.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* __libc_valloc(size_t);
void* __libc_pvalloc(size_t);
void __libc_free(void*);
}

namespace {

std::atomic<uint64_t> g_calls{0};
std::atomic<uint64_t> g_bytes{0};

// Call-stack entries: a fixed open-addressed table, so that recording
// allocates nothing itself.
constexpr int kShimFrames = 2;  // RecordSite and the allocation function
constexpr int kDepth = 8;       // frames kept per stack
constexpr size_t kSlots = 1u << 14;

struct Site {
  uint64_t key;  // 0 = free slot
  int depth;
  void* pc[kDepth];
  uint64_t bytes, calls;
};

Site g_sites[kSlots];
std::atomic<bool> g_record{false};
thread_local bool t_busy = false;  // inside the recorder or the unwinder

__attribute__((noinline)) void RecordSite(size_t bytes) {
  if (!g_record.load(std::memory_order_relaxed) || t_busy) return;
  t_busy = true;
  void* raw[kShimFrames + kDepth];
  const int n = backtrace(raw, kShimFrames + kDepth) - kShimFrames;
  if (n > 0) {
    uint64_t key = 1469598103934665603ULL;
    for (int k = 0; k < n; ++k) key = (key ^ reinterpret_cast<uintptr_t>(raw[kShimFrames + k])) * 1099511628211ULL;
    if (key == 0) key = 1;
    for (size_t i = key % kSlots, probes = 0; probes < kSlots; i = (i + 1) % kSlots, ++probes) {
      Site& s = g_sites[i];
      if (s.key == 0) {
        s.key = key;
        s.depth = n;
        std::memcpy(s.pc, raw + kShimFrames, sizeof(void*) * static_cast<size_t>(n));
      }
      if (s.key == key) {
        s.bytes += bytes;
        s.calls++;
        break;
      }
    }
  }
  t_busy = false;
}

inline void Count(size_t bytes) {
  g_calls.fetch_add(1, std::memory_order_relaxed);
  g_bytes.fetch_add(bytes, std::memory_order_relaxed);
  RecordSite(bytes);
}

// "function (file:line)" for one return address: the dynamic symbol when
// there is one, else addr2line over the object's own symbols.
std::string NameOf(void* pc) {
  Dl_info info;
  if (dladdr(pc, &info) == 0 || info.dli_fname == nullptr) return "?";
  if (info.dli_sname != nullptr) {
    int status = 0;
    char* d = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    std::string name = status == 0 && d != nullptr ? d : info.dli_sname;
    std::free(d);
    return name;
  }
  // One byte back: inside the call instruction, not after it.
  const uintptr_t offset = reinterpret_cast<uintptr_t>(pc) - reinterpret_cast<uintptr_t>(info.dli_fbase) - 1;
  char cmd[4096];
  std::snprintf(cmd, sizeof cmd, "addr2line -f -C -e '%s' 0x%lx", info.dli_fname, static_cast<unsigned long>(offset));
  std::string name;
  if (FILE* p = popen(cmd, "r")) {
    char line[2048];
    if (std::fgets(line, sizeof line, p) != nullptr) name = line;
    pclose(p);
  }
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  return name.empty() || name == "??" ? std::string(info.dli_fname) : name;
}

}  // namespace

namespace alloccount {

Totals Now() {
  Totals t;
  t.calls = g_calls.load(std::memory_order_relaxed);
  t.bytes = g_bytes.load(std::memory_order_relaxed);
  return t;
}

void RecordSites(bool on) {
  if (on) {
    // The first unwind loads the unwinder, which allocates: do it outside.
    t_busy = true;
    void* pc[4];
    backtrace(pc, 4);
    t_busy = false;
  }
  g_record.store(on, std::memory_order_relaxed);
}

void PrintSites(FILE* out, int top, int depth, double per) {
  const bool was = g_record.exchange(false);
  depth = std::max(1, std::min(depth, kDepth));
  // Stacks that agree in their innermost `depth` frames are one site.
  struct Group {
    const Site* first;
    uint64_t bytes, calls;
  };
  std::vector<Group> groups;
  uint64_t total = 0;
  for (const Site& s : g_sites) {
    if (s.key == 0) continue;
    total += s.bytes;
    const int d = std::min(depth, s.depth);
    auto same = [&](const Group& g) {
      return std::min(depth, g.first->depth) == d && std::equal(s.pc, s.pc + d, g.first->pc);
    };
    auto it = std::find_if(groups.begin(), groups.end(), same);
    if (it == groups.end()) groups.push_back({&s, s.bytes, s.calls});
    else {
      it->bytes += s.bytes;
      it->calls += s.calls;
    }
  }
  std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.bytes > b.bytes; });
  if (per <= 0.0) per = 1.0;
  std::fprintf(out, "  allocations: %.3f MB per frame from %zu sites; the largest:\n",
               static_cast<double>(total) / per / 1e6, groups.size());
  for (size_t i = 0; i < groups.size() && i < static_cast<size_t>(std::max(0, top)); ++i) {
    const Group& g = groups[i];
    std::fprintf(out, "  %9.3f MB/f %9.1f calls/f\n", static_cast<double>(g.bytes) / per / 1e6,
                 static_cast<double>(g.calls) / per);
    for (int k = 0; k < std::min(depth, g.first->depth); ++k)
      std::fprintf(out, "      %s\n", NameOf(g.first->pc[k]).c_str());
  }
  std::memset(g_sites, 0, sizeof g_sites);
  g_record.store(was);
}

}  // namespace alloccount

extern "C" {

void* malloc(size_t n) {
  Count(n);
  return __libc_malloc(n);
}

void* calloc(size_t n, size_t size) {
  Count(n * size);
  return __libc_calloc(n, size);
}

void* realloc(void* p, size_t n) {
  Count(n);
  return __libc_realloc(p, n);
}

void free(void* p) { __libc_free(p); }

void* memalign(size_t alignment, size_t n) {
  Count(n);
  return __libc_memalign(alignment, n);
}

void* aligned_alloc(size_t alignment, size_t n) {
  Count(n);
  return __libc_memalign(alignment, n);
}

int posix_memalign(void** out, size_t alignment, size_t n) {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  Count(n);
  void* p = __libc_memalign(alignment, n);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}

void* valloc(size_t n) {
  Count(n);
  return __libc_valloc(n);
}

void* pvalloc(size_t n) {
  Count(n);
  return __libc_pvalloc(n);
}

}  // extern "C"
