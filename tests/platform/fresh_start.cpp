// Every platform test starts from the state of a fresh start, whatever ran before it.

#include "fresh_start.h"

namespace {

const bool kRegistered = startEveryTestFresh(describePlatformStart);

}  // namespace
