// Entry point of Valmorinde's program, which its launcher runs
// (launcher_valmorinde.cpp).

#include "app/ValmorindeMain.h"

int main(int argc, char *argv[])
{
    return runValmorinde(argc, argv);
}
