// Valmorinde as the desktop roads run it: the program users run, with the
// screen probe the roads read. Only the tests build it.

#include "ScreenProbe.h"
#include "app/ValmorindeMain.h"

int main(int argc, char *argv[])
{
    return runValmorinde(argc, argv, [] { ScreenProbe::listenWhenAsked(); });
}
