/* A tiny PKCS#11 module for tests: one slot, without a token unless the file
 * named by SIGNER_P11_STUB_TOKEN exists (then it holds the token "STUB0001").
 * Every C_Initialize and C_Finalize is appended, with this file's path, to the
 * file named by SIGNER_P11_STUB_LOG. With SIGNER_P11_STUB_FAIL_SLOTS set the
 * slot listing fails. */
#define _GNU_SOURCE
#include <p11-kit/pkcs11.h>

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int token_present(void)
{
    const char *marker = getenv("SIGNER_P11_STUB_TOKEN");
    return marker && access(marker, F_OK) == 0;
}

static void pad(CK_UTF8CHAR *field, size_t size, const char *text)
{
    memset(field, ' ', size);
    memcpy(field, text, strlen(text) < size ? strlen(text) : size);
}

static void note(const char *what)
{
    const char *log = getenv("SIGNER_P11_STUB_LOG");
    Dl_info info;
    FILE *file;
    if (!log || !dladdr((void *)&note, &info))
        return;
    file = fopen(log, "a");
    if (!file)
        return;
    fprintf(file, "%s %s\n", what, info.dli_fname);
    fclose(file);
}

static CK_RV stub_initialize(CK_VOID_PTR args)
{
    (void)args;
    note("load");
    return CKR_OK;
}

static CK_RV stub_finalize(CK_VOID_PTR reserved)
{
    (void)reserved;
    note("unload");
    return CKR_OK;
}

static CK_RV stub_get_info(CK_INFO_PTR info)
{
    memset(info, ' ', sizeof *info);
    info->cryptokiVersion.major = 2;
    info->cryptokiVersion.minor = 20;
    info->flags = 0;
    info->libraryVersion.major = 1;
    info->libraryVersion.minor = 0;
    return CKR_OK;
}

static CK_RV stub_get_slot_list(CK_BBOOL tokenPresent, CK_SLOT_ID_PTR list, CK_ULONG_PTR count)
{
    if (getenv("SIGNER_P11_STUB_FAIL_SLOTS"))
        return CKR_GENERAL_ERROR;
    if (tokenPresent) {
        *count = 0;
        return CKR_OK;
    }
    if (list) {
        if (*count < 1) {
            *count = 1;
            return CKR_BUFFER_TOO_SMALL;
        }
        list[0] = 7;
    }
    *count = 1;
    return CKR_OK;
}

static CK_RV stub_get_slot_info(CK_SLOT_ID id, CK_SLOT_INFO_PTR info)
{
    if (id != 7)
        return CKR_SLOT_ID_INVALID;
    memset(info, ' ', sizeof *info);
    info->flags = CKF_REMOVABLE_DEVICE | CKF_HW_SLOT | (token_present() ? CKF_TOKEN_PRESENT : 0);
    info->hardwareVersion.major = 1;
    info->hardwareVersion.minor = 0;
    info->firmwareVersion.major = 1;
    info->firmwareVersion.minor = 0;
    return CKR_OK;
}

static CK_RV stub_get_token_info(CK_SLOT_ID id, CK_TOKEN_INFO_PTR info)
{
    if (id != 7 || !token_present())
        return CKR_TOKEN_NOT_PRESENT;
    memset(info, 0, sizeof *info);
    pad(info->label, sizeof info->label, "STUB");
    pad(info->manufacturerID, sizeof info->manufacturerID, "Stub");
    pad(info->model, sizeof info->model, "Stub");
    pad(info->serialNumber, sizeof info->serialNumber, "STUB0001");
    info->flags = CKF_TOKEN_INITIALIZED;
    return CKR_OK;
}

static CK_RV stub_open_session(CK_SLOT_ID id, CK_FLAGS flags, CK_VOID_PTR application,
                               CK_NOTIFY notify, CK_SESSION_HANDLE_PTR session)
{
    (void)id;
    (void)flags;
    (void)application;
    (void)notify;
    (void)session;
    return CKR_FUNCTION_NOT_SUPPORTED;
}

static CK_RV stub_close_session(CK_SESSION_HANDLE session)
{
    (void)session;
    return CKR_SESSION_HANDLE_INVALID;
}

static CK_RV stub_close_all_sessions(CK_SLOT_ID id)
{
    (void)id;
    return CKR_OK;
}

static CK_RV stub_get_session_info(CK_SESSION_HANDLE session, CK_SESSION_INFO_PTR info)
{
    (void)session;
    (void)info;
    return CKR_SESSION_HANDLE_INVALID;
}

static CK_FUNCTION_LIST functions = {
    .version = {2, 20},
    .C_Initialize = stub_initialize,
    .C_Finalize = stub_finalize,
    .C_GetInfo = stub_get_info,
    .C_GetFunctionList = C_GetFunctionList,
    .C_GetSlotList = stub_get_slot_list,
    .C_GetSlotInfo = stub_get_slot_info,
    .C_GetTokenInfo = stub_get_token_info,
    .C_OpenSession = stub_open_session,
    .C_CloseSession = stub_close_session,
    .C_CloseAllSessions = stub_close_all_sessions,
    .C_GetSessionInfo = stub_get_session_info,
};

CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list)
{
    *list = &functions;
    return CKR_OK;
}
