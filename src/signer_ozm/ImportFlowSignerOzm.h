#pragma once

// signer-ozm: its import flow is ImportFlow with the password-grant and smart-card steps
// (ImportFlowSignerOzm.cpp).
#include "ImportFlow.h"
