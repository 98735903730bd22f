// The write guard of the fuzz targets. The targets are linked with --wrap for every C
// library call that can create, change or delete a file. While the guard is armed,
// such a call aborts the process before it is made when its target lies outside the
// sandbox's installation folder and the call would change something there. The harness
// arms the guard only around the code under test, so its own bookkeeping and
// libFuzzer's corpus writes are never checked.

#ifndef FUZZ_HARNESS_FILE_GUARD_H_
#define FUZZ_HARNESS_FILE_GUARD_H_

namespace fuzz {

void GuardArm();
// Writes below `folder` (libFuzzer's artifact folder) pass even while armed: a
// sanitizer report inside the code under test makes libFuzzer save the input then.
void GuardAllowBelow(const char* folder);
void GuardDisarm();
bool GuardArmed();

// Arms the guard for the life of the object.
class ArmedGuard {
 public:
  ArmedGuard() { GuardArm(); }
  ~ArmedGuard() { GuardDisarm(); }
  ArmedGuard(const ArmedGuard&) = delete;
  ArmedGuard& operator=(const ArmedGuard&) = delete;
};

}  // namespace fuzz

#endif  // FUZZ_HARNESS_FILE_GUARD_H_
