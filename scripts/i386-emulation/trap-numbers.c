/* Preloaded into 32-bit x86 programs that qemu-user runs (wine's 32-bit loader): qemu leaves
 * the trap number of every signal context at -1, and wine takes the exception code of a
 * hardware fault from it (an access violation would come out as an illegal instruction, a
 * division by zero not at all). The handlers of fault signals are wrapped so that the trap
 * number is filled in from the signal first, as the kernel would have filled it in.
 * On x86-64 this builds to nothing: the library stands in the 64-bit path of $LIB only so
 * that 64-bit programs find something harmless to preload. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stddef.h>
#include <ucontext.h>

#if defined(__i386__)

enum { kTrapDivide = 0, kTrapDebug = 1, kTrapBreakpoint = 3, kTrapOverflow = 4,
       kTrapInvalidOpcode = 6, kTrapProtection = 13, kTrapPageFault = 14, kTrapFpu = 16,
       kTrapAlignment = 17 };

static void (*wrapped[NSIG])(int, siginfo_t*, void*);

static int TrapNumber(int signal, const siginfo_t* info) {
  switch (signal) {
    case SIGSEGV:
      return info->si_code == SI_KERNEL ? kTrapProtection : kTrapPageFault;
    case SIGBUS:
      return info->si_code == BUS_ADRALN ? kTrapAlignment : kTrapPageFault;
    case SIGFPE:
      if (info->si_code == FPE_INTDIV) return kTrapDivide;
      if (info->si_code == FPE_INTOVF) return kTrapOverflow;
      return kTrapFpu;
    case SIGILL:
      return kTrapInvalidOpcode;
    case SIGTRAP:
      return info->si_code == TRAP_TRACE ? kTrapDebug : kTrapBreakpoint;
    default:
      return -1;
  }
}

static void WithTrapNumber(int signal, siginfo_t* info, void* context) {
  ucontext_t* uc = context;
  if (uc != NULL && uc->uc_mcontext.gregs[REG_TRAPNO] == -1)
    uc->uc_mcontext.gregs[REG_TRAPNO] = TrapNumber(signal, info);
  wrapped[signal](signal, info, context);
}

static int IsFault(int signal) {
  return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL ||
         signal == SIGTRAP;
}

int sigaction(int signal, const struct sigaction* action, struct sigaction* old) {
  static int (*real)(int, const struct sigaction*, struct sigaction*);
  if (real == NULL) real = (int (*)(int, const struct sigaction*, struct sigaction*))dlsym(RTLD_NEXT, "sigaction");
  if (signal <= 0 || signal >= NSIG || !IsFault(signal)) return real(signal, action, old);
  void (*previous)(int, siginfo_t*, void*) = wrapped[signal];
  int result;
  if (action != NULL && (action->sa_flags & SA_SIGINFO) != 0) {
    struct sigaction replacement = *action;
    wrapped[signal] = action->sa_sigaction;
    replacement.sa_sigaction = WithTrapNumber;
    result = real(signal, &replacement, old);
  } else {
    result = real(signal, action, old);
  }
  if (result == 0 && old != NULL && (old->sa_flags & SA_SIGINFO) != 0 &&
      old->sa_sigaction == WithTrapNumber)
    old->sa_sigaction = previous;
  return result;
}

#endif
