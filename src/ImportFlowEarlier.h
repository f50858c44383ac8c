#pragma once

// signer-ozm: its import flow is ImportFlow with the password-grant and smart-card steps.
#include "ImportFlow.h"
