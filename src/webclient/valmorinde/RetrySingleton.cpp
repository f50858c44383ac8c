/*
 * Hands out one heap-allocated object that nothing here deletes at exit.
 */
#include "webclient/valmorinde/RetrySingleton.h"

RetrySingleton *RetrySingleton::getInstance()
{
    static RetrySingleton *instance = new RetrySingleton();
    return instance;
}
