// Forced into the sources both programs share as one compiled copy: a program
// test there would be decided once for both programs, so it fails the build.
#pragma GCC poison SIGNER_OZM_BUILD
