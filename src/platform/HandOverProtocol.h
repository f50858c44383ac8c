#pragma once

// How a later launch hands its command line to the running instance, shared
// by the single-instance class and the launcher (which must not load Qt):
// over a local socket, a native-endian 32-bit length, then the message; the
// instance answers with one receipt byte. Qt-free.

#include <cstddef>
#include <cstdint>
#include <string>

namespace HandOverProtocol {

using Length = std::uint32_t;

// The largest message a later launch may send.
inline constexpr std::size_t maximumMessageBytes = std::size_t{64} * 1024;
// How long a later launch waits for the receipt. A primary still busy with
// its own start answers late, and giving up early would only report a false
// failure for a link that then arrives anyway.
inline constexpr int waitMs = 5000;
inline constexpr char receipt = '\x01';

// The folder of the instance's lock and socket, under the user's runtime
// folder and under the program's home: "/<programKey>-instance-<uid>".
inline std::string folderName(const std::string &programKey, unsigned uid)
{
    return "/" + programKey + "-instance-" + std::to_string(uid);
}
inline constexpr const char *socketName = "/socket";

} // namespace HandOverProtocol
