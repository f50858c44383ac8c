/*
 * Numbers the providers, scopes and signature standards used in server calls; BIRDID is 1 under
 * SIGNER_OZM_BUILD but 0 otherwise.
 */
#pragma once

// Enumerations of the server calls.

#if defined(SIGNER_OZM_BUILD)
enum PscEnum { QUARTOX = 0, BIRDID = 1 };
#else
enum PscEnum { BIRDID = 0, NEOID, SAFEID, VIDAAS, REMOTEID, DSCLOUD, SYN, NOT_SUPPORTED };
#endif

enum ScopeEnum { SINGLE_SIGNATURE = 0, MULTI_SIGNATURE = 1, SIGNATURE_SESSION = 2 };

enum SignatureStandard { RAW = 0, CADES = 1, PADES = 2 };
