#pragma once

// signer-ozm only: its name for the device signer flow.

#include "signer_flows/DeviceSignerFlow.h"

using LocalSignerFlow = DeviceSignerFlow;
