#include <algorithm>
#include <iterator>

#include "telemetry/http/network_utils.h"

namespace {

struct Description {
  uint32_t value;
  const char* text;
};

constexpr Description kErrors[] = {
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory was available to complete the requested operation."},
    {ERROR_WINHTTP_TIMEOUT, "The request has timed out."},
    {ERROR_WINHTTP_INTERNAL_ERROR, "An internal error has occurred."},
    {ERROR_WINHTTP_INVALID_URL, "The URL is invalid."},
    {ERROR_WINHTTP_UNRECOGNIZED_SCHEME, "The URL specified a scheme other than `http:` or `https:`."},
    {ERROR_WINHTTP_NAME_NOT_RESOLVED, "The server name could not be resolved."},
    {ERROR_WINHTTP_LOGIN_FAILURE,
     "The login attempt failed.When this error is encountered, the request handle should be closed with "
     "WinHttpCloseHandle. A new request handle must be created before retrying the function that originally produced "
     "this error."},
    {ERROR_WINHTTP_OPERATION_CANCELLED, "The operation was canceled."},
    {ERROR_WINHTTP_INCORRECT_HANDLE_TYPE, "The type of handle supplied is incorrect for this operation."},
    {ERROR_WINHTTP_INCORRECT_HANDLE_STATE,
     "The requested operation cannot be carried out because the handle supplied is not in the correct state."},
    {ERROR_WINHTTP_CANNOT_CONNECT, "The connection to the server failed."},
    {ERROR_WINHTTP_CONNECTION_ERROR,
     "The connection with the server has been reset or terminated, or an incompatible SSL protocol was encountered."},
    {ERROR_WINHTTP_RESEND_REQUEST, "The WinHTTP function failed."},
    {ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED, "The server requests client authentication."},
    {ERROR_WINHTTP_INVALID_SERVER_RESPONSE, "The server response could not be parsed."},
    {ERROR_WINHTTP_REDIRECT_FAILED,
     "The redirection failed because either the scheme changed or all attempts made to redirect failed(default is five "
     "attempts)."},
    {ERROR_WINHTTP_SECURE_FAILURE,
     "One or more errors were found in the Secure Sockets Layer(SSL) certificate sent by the server."},
    {ERROR_WINHTTP_HEADER_COUNT_EXCEEDED,
     "A larger number of headers were present in a response than WinHTTP could receive."},
    {ERROR_WINHTTP_HEADER_SIZE_OVERFLOW,
     "WinHttpReceiveResponse: the size of headers received exceeds the limit for the request handle."},
    {ERROR_WINHTTP_CHUNKED_ENCODING_HEADER_SIZE_OVERFLOW,
     "An overflow condition was encountered in the course of parsing chunked encoding."},
    {ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW, "The incoming response exceeds an internal WinHTTP size limit."},
};

constexpr Description kCertificateFlags[] = {
    {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED,
     "Certification revocation checking has been enabled, but the revocation check failed to verify whether a "
     "certificate has been revoked. The server used to check for revocation might be unreachable."},
    {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT, "SSL certificate is invalid."},
    {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, "SSL certificate was revoked."},
    {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA,
     "The function is unfamiliar with the Certificate Authority that generated the server's certificate."},
    {WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID,
     "SSL certificate common name(host name field) is incorrect, for example, if you entered www.example.com and the "
     "common name on the certificate says www.example.org."},
    {WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID,
     "SSL certificate date that was received from the server is bad: The certificate is expired."},
    {WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR,
     "The application experienced an internal error loading the SSL libraries."},
};

}  // namespace

std::string NetworkUtils::GetWinHttpErrorText(uint32_t code) {
  const Description* known = std::find_if(std::begin(kErrors), std::end(kErrors),
                                          [code](const Description& error) { return error.value == code; });
  return std::to_string(code) + ", " + (known != std::end(kErrors) ? known->text : "Unknown error.");
}

std::string NetworkUtils::GetCertificateErrorText(uint32_t flags) {
  std::string texts;
  for (const auto& [flag, text] : kCertificateFlags) {
    if ((flags & flag) != 0) texts += text;
  }
  return texts;
}
