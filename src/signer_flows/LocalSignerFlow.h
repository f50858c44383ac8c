#pragma once

// signer-ozm only: its name for the device signer flow.

#include "DeviceSignerFlow.h"

using LocalSignerFlow = DeviceSignerFlow;
