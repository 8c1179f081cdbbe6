#pragma once

namespace imbrix {

// The size rule is defined on the x87 unit's 64-bit significand. A thread that our own thread
// class did not start (a pool's, a toolkit's) may run at 53 bits on Windows: for its lifetime
// this object sets the precision control to 64 bits, and then gives the caller's back.
class ExtendedPrecision {
 public:
#if defined(__i386__) || defined(__x86_64__)
  ExtendedPrecision() noexcept {
    __asm__ volatile("fnstcw %0" : "=m"(saved_));
    const unsigned short wanted = saved_ | kPrecision64;
    if (wanted != saved_) __asm__ volatile("fldcw %0" : : "m"(wanted));
  }
  ~ExtendedPrecision() {
    __asm__ volatile("fldcw %0" : : "m"(saved_));
  }

  static unsigned short ControlWord() noexcept {
    unsigned short word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
  }
  static void SetControlWord(unsigned short word) noexcept {
    __asm__ volatile("fldcw %0" : : "m"(word));
  }
  static constexpr unsigned short kPrecision64 = 0x300;  // the precision-control bits

 private:
  unsigned short saved_ = 0;
#else
  ExtendedPrecision() noexcept {}
#endif
  ExtendedPrecision(const ExtendedPrecision&) = delete;
  ExtendedPrecision& operator=(const ExtendedPrecision&) = delete;
};

}  // namespace imbrix
