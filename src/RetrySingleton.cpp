/*
 * Hands out one heap-allocated instance that is not deleted here and refers to the controller
 * without owning it.
 */
#include "RetrySingleton.h"

#include "SignatureController.h"

RetrySingleton *RetrySingleton::getInstance()
{
    static RetrySingleton *instance = new RetrySingleton();
    return instance;
}

void RetrySingleton::setController(SignatureController *controller)
{
    m_controller = controller;
}

SignatureController *RetrySingleton::controller() const
{
    return m_controller.data();
}
