// Hardware faults reach a Windows program as the exceptions Windows gives them, on every build:
// under an emulator too, where the codes depend on the trap numbers it passes on.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>

namespace imbrix {
namespace {

// The fault's exception code becomes the process's exit code.
LONG WINAPI ExitWithTheCode(EXCEPTION_POINTERS* pointers) {
  ExitProcess(pointers->ExceptionRecord->ExceptionCode);
}

void WriteThroughABadPointer() {
  volatile int* volatile bad = reinterpret_cast<volatile int*>(std::uintptr_t{0x10});
  *bad = 1;
}

void WriteToAReadOnlyPage() {
  void* page = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  DWORD old = 0;
  VirtualProtect(page, 4096, PAGE_READONLY, &old);
  *static_cast<volatile int*>(page) = 1;
}

void DivideByZero() {
  asm volatile("xorl %%ecx, %%ecx\n\tmovl $1, %%eax\n\tcltd\n\tidivl %%ecx" ::
                   : "eax", "ecx", "edx");
}

void IllegalInstruction() {
  __builtin_trap();  // ud2
}

void Breakpoint() {
  asm volatile("int3");
}

TEST(HardwareFaultDeathTest, EachFaultIsItsOwnException) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* fault;
    void (*cause)();
    DWORD code;
  } cases[] = {
      {"write through a bad pointer", WriteThroughABadPointer, EXCEPTION_ACCESS_VIOLATION},
      {"write to a read-only page", WriteToAReadOnlyPage, EXCEPTION_ACCESS_VIOLATION},
      {"integer division by zero", DivideByZero, EXCEPTION_INT_DIVIDE_BY_ZERO},
      {"illegal instruction", IllegalInstruction, EXCEPTION_ILLEGAL_INSTRUCTION},
      {"breakpoint", Breakpoint, EXCEPTION_BREAKPOINT},
  };
  for (const auto& c : cases)
    EXPECT_EXIT(
        {
          SetUnhandledExceptionFilter(ExitWithTheCode);
          c.cause();
        },
        ::testing::ExitedWithCode(static_cast<int>(c.code)), "")
        << c.fault;
}

}  // namespace
}  // namespace imbrix
