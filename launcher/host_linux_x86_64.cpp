// The launcher's host on x86-64 Linux without any library: its own entry point, which relocates
// the program (a static position-independent executable is loaded anywhere and nobody else
// fixes its pointers), makes its relocated data read-only, gives the stack protector its canary
// and calls the launcher; system calls made directly; memory from a fixed arena; and the few
// memory functions the compiler may call.
#include "launcher/host.h"

#include <asm/prctl.h>
#include <cerrno>
#include <cstdint>
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>

// Defined by the linker: the program's own ELF header (where it was loaded) and its dynamic
// section.
extern "C" {
extern const Elf64_Ehdr __ehdr_start __attribute__((visibility("hidden")));
extern const Elf64_Dyn _DYNAMIC[] __attribute__((visibility("hidden")));
[[noreturn]] void qv_launcher_start(long* stack) __attribute__((visibility("hidden"), used));
}

namespace qv::launcher::host {

namespace {

long system_call(long number, long a = 0, long b = 0, long c = 0, long d = 0) {
    long result = 0;
    register long r10 asm("r10") = d;
    asm volatile("syscall"
                 : "=a"(result)
                 : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10)
                 : "rcx", "r11", "memory");
    return result;
}

long address(const void* pointer) {
    return static_cast<long>(reinterpret_cast<std::uintptr_t>(pointer));
}

struct host_state {
    char** environment = nullptr;
    std::size_t arena_used = 0;
};

host_state state;

// What the launcher makes (paths, the mount list, the new environment) is a few kilobytes; the
// arena's pages cost nothing until they are used.
alignas(16) unsigned char arena[8u << 20];

// The thread block that %fs points to: the stack protector reads its canary at %fs:0x28.
struct alignas(64) thread_block {
    thread_block* self;
    std::uintptr_t reserved[4];
    std::uintptr_t canary;
};
static_assert(offsetof(thread_block, canary) == 0x28);

thread_block thread;

[[noreturn]] __attribute__((no_stack_protector)) void stop(int status) {
    system_call(SYS_exit_group, status);
    __builtin_unreachable();
}

// Applies the program's relative relocations (the only kind a static position-independent
// executable holds); any other kind stops the program before it does anything.
__attribute__((no_stack_protector)) void relocate(std::uintptr_t base) {
    const Elf64_Rela* entries = nullptr;
    std::size_t size = 0;
    for (const Elf64_Dyn* entry = _DYNAMIC; entry->d_tag != DT_NULL; ++entry) {
        if (entry->d_tag == DT_RELA)
            entries = reinterpret_cast<const Elf64_Rela*>(base + entry->d_un.d_ptr);
        if (entry->d_tag == DT_RELASZ) size = entry->d_un.d_val;
        if (entry->d_tag == DT_REL || entry->d_tag == DT_RELR) stop(127);
    }
    for (std::size_t i = 0; entries != nullptr && i < size / sizeof(Elf64_Rela); ++i) {
        if (ELF64_R_TYPE(entries[i].r_info) != R_X86_64_RELATIVE) stop(127);
        *reinterpret_cast<std::uintptr_t*>(base + entries[i].r_offset) =
            base + static_cast<std::uintptr_t>(entries[i].r_addend);
    }
}

// Makes the pages the relocations wrote read-only again, as the dynamic loader would.
__attribute__((no_stack_protector)) void protect_relocated(std::uintptr_t base,
                                                           std::uintptr_t page_size) {
    const auto* headers = reinterpret_cast<const Elf64_Phdr*>(base + __ehdr_start.e_phoff);
    for (unsigned i = 0; i < __ehdr_start.e_phnum; ++i) {
        if (headers[i].p_type != PT_GNU_RELRO) continue;
        const std::uintptr_t start = (base + headers[i].p_vaddr) & ~(page_size - 1);
        const std::uintptr_t end =
            (base + headers[i].p_vaddr + headers[i].p_memsz) & ~(page_size - 1);
        if (end > start && system_call(SYS_mprotect, static_cast<long>(start),
                                       static_cast<long>(end - start), PROT_READ) != 0)
            stop(127);
    }
}

} // namespace

long write(int fd, const void* bytes, std::size_t count) {
    return system_call(SYS_write, fd, address(bytes), static_cast<long>(count));
}

long getcwd(char* path, std::size_t size) {
    const long result = system_call(SYS_getcwd, address(path), static_cast<long>(size));
    if (result < 0) return result;
    // A directory outside the process's root comes back as "(unreachable)...": not a path.
    return result > 0 && path[0] == '/' ? 0 : -ENOENT;
}

long chdir(const char* path) {
    return system_call(SYS_chdir, address(path));
}

long fchdir(int fd) {
    return system_call(SYS_fchdir, fd);
}

long readlink(const char* path, char* target, std::size_t size) {
    return system_call(SYS_readlink, address(path), address(target), static_cast<long>(size));
}

long stat(const char* path, struct stat& info) {
    return system_call(SYS_newfstatat, AT_FDCWD, address(path), address(&info), 0);
}

long open_directory(const char* path) {
    return system_call(SYS_openat, AT_FDCWD, address(path), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

long close(int fd) {
    return system_call(SYS_close, fd);
}

long execve(const char* path, char* const argv[], char* const envp[]) {
    return system_call(SYS_execve, address(path), address(argv), address(envp));
}

void exit(int status) {
    stop(status);
}

char** environment() {
    return state.environment;
}

void* grab(std::size_t size) {
    const std::size_t rounded = (size + 15) & ~std::size_t{15};
    if (rounded < size || rounded > sizeof(arena) - state.arena_used) return nullptr;
    void* bytes = arena + state.arena_used;
    state.arena_used += rounded;
    return bytes;
}

const char* error_text(int error) {
    switch (error) {
    case EPERM: return "Operation not permitted";
    case ENOENT: return "No such file or directory";
    case EIO: return "Input/output error";
    case E2BIG: return "Argument list too long";
    case ENOEXEC: return "Exec format error";
    case EAGAIN: return "Resource temporarily unavailable";
    case ENOMEM: return "Cannot allocate memory";
    case EACCES: return "Permission denied";
    case EFAULT: return "Bad address";
    case ENOTDIR: return "Not a directory";
    case EISDIR: return "Is a directory";
    case EINVAL: return "Invalid argument";
    case ENFILE: return "Too many open files in system";
    case EMFILE: return "Too many open files";
    case ETXTBSY: return "Text file busy";
    case ENAMETOOLONG: return "File name too long";
    case ELOOP: return "Too many levels of symbolic links";
    case EOVERFLOW: return "Value too large for defined data type";
    case ELIBBAD: return "Accessing a corrupted shared library";
    default: return nullptr;
    }
}

} // namespace qv::launcher::host

// The stack protector's report: the stack is not to be trusted, so nothing is formatted.
extern "C" [[noreturn]] void __stack_chk_fail() {
    constexpr char message[] = "quorvel-installer: stack smashing detected\n";
    qv::launcher::host::write(2, message, sizeof(message) - 1);
    qv::launcher::host::system_call(SYS_kill, qv::launcher::host::system_call(SYS_getpid), 6);
    qv::launcher::host::exit(134);
}

// The memory functions the compiler may call for copies and clearing (this file is built
// without built-in functions, so that none of these becomes a call to itself).
extern "C" void* memcpy(void* to, const void* from, std::size_t count) noexcept {
    void* start = to;
    asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
    return start;
}

extern "C" void* memmove(void* to, const void* from, std::size_t count) noexcept {
    auto* out = static_cast<unsigned char*>(to);
    const auto* in = static_cast<const unsigned char*>(from);
    if (out <= in || out >= in + count) return memcpy(to, from, count);
    while (count > 0) {
        --count;
        out[count] = in[count];
    }
    return to;
}

extern "C" void* memset(void* to, int value, std::size_t count) noexcept {
    void* start = to;
    asm volatile("rep stosb" : "+D"(to), "+c"(count) : "a"(value) : "memory");
    return start;
}

extern "C" int memcmp(const void* a, const void* b, std::size_t count) noexcept {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    for (std::size_t i = 0; i < count; ++i)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
}

extern "C" void* memchr(const void* bytes, int value, std::size_t count) noexcept {
    const auto* at = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < count; ++i)
        if (at[i] == static_cast<unsigned char>(value)) return const_cast<unsigned char*>(at + i);
    return nullptr;
}

extern "C" std::size_t strlen(const char* text) noexcept {
    std::size_t size = 0;
    while (text[size] != '\0') ++size;
    return size;
}

// The entry point: the kernel leaves the argument count, the arguments, the environment and
// the auxiliary vector on the stack.
asm(".text\n"
    ".global _start\n"
    ".type _start, @function\n"
    "_start:\n"
    "    xor %ebp, %ebp\n"
    "    mov %rsp, %rdi\n"
    "    and $-16, %rsp\n"
    "    call qv_launcher_start\n"
    "    hlt\n");

namespace {

[[noreturn]] __attribute__((noinline)) void run(int argc, char** argv) {
    qv::launcher::host::exit(qv::launcher::launch(argc, argv));
}

} // namespace

extern "C" [[noreturn]] __attribute__((no_stack_protector)) void qv_launcher_start(long* stack) {
    using namespace qv::launcher::host;
    const auto base = reinterpret_cast<std::uintptr_t>(&__ehdr_start);
    relocate(base);
    const int argc = static_cast<int>(stack[0]);
    char** argv = reinterpret_cast<char**>(stack + 1);
    char** envp = argv + argc + 1;
    char** end = envp;
    while (*end != nullptr) ++end;
    std::uintptr_t page_size = 4096;
    const unsigned char* random = nullptr;
    for (const auto* aux = reinterpret_cast<const Elf64_auxv_t*>(end + 1); aux->a_type != AT_NULL;
         ++aux) {
        if (aux->a_type == AT_PAGESZ) page_size = aux->a_un.a_val;
        if (aux->a_type == AT_RANDOM)
            random = reinterpret_cast<const unsigned char*>(aux->a_un.a_val);
    }
    protect_relocated(base, page_size);
    state.environment = envp;
    thread.self = &thread;
    std::uintptr_t canary = 0;
    for (std::size_t i = 0; random != nullptr && i < sizeof(canary); ++i)
        canary |= std::uintptr_t{random[i]} << (8 * i);
    // The lowest byte zero, as the C library does: a string copy cannot write the canary.
    thread.canary = canary & ~std::uintptr_t{0xFF};
    if (system_call(SYS_arch_prctl, ARCH_SET_FS, address(&thread)) != 0) stop(127);
    run(argc, argv);
}
