#pragma once

#include <QObject>
#include <QString>

// Status codes exchanged with the gateway, in their declaration order; the
// enumerator name of a value is its wire "name".
namespace GatewayStatus {
Q_NAMESPACE

enum StatusEnum {
    GATEWAY_MESSAGE_ACCEPTED = 910,
    UPGRADE_REQUIRED = 426,
    GATEWAY_MESSAGE_REJECTED = 911,
    SIGNER_MESSAGE_NOT_SINGLE_SIGNATURE = 912,
    SIGNER_MESSAGE_INVALID_SIGNATURE = 913,
    SIGNER_MESSAGE_SIGNATURE_FAILURE = 914,
    SIGNER_MESSAGE_INVALID_CODE = 915,
    SIGNER_MESSAGE_INVALID_REDIRECT_URI = 916,
    SIGNER_MESSAGE_INVALID_CODE_VERIFIER = 917,
    GATEWAY_MESSAGE_INVALID_JSON = 918,
    SIGNER_MESSAGE_CERTIFICATE_ERROR = 919,
    GATEWAY_MESSAGE_AUTHORIZE_LINK_DOESNT_EXISTS = 920,
    GATEWAY_MESSAGE_INVALID_HANDSHAKE_TOKEN = 921,
    GATEWAY_MESSAGE_INVALID_RECONNECT_TOKEN = 922,
    GATEWAY_MESSAGE_INVALID_REQUEST = 923,
    GATEWAY_MESSAGE_BUFFER_TOO_LARGE = 924,
    SIGNER_MESSAGE_EXPIRED = 925,
    GATEWAY_MESSAGE_CODE_CHALLENGE_ALREADY_USED = 926,
    SIGNER_NO_CERTIFICATE_A1_A3 = 927,
};
Q_ENUM_NS(StatusEnum)

// The enumerator name; empty for a number that is not in the table.
QString statusName(StatusEnum value);

} // namespace GatewayStatus

using StatusEnum = GatewayStatus::StatusEnum;
