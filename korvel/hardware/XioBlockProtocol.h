#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>

// The configuration-block protocol of the expansion modules, over whichever bus carries
// the module's commands and status block: command 98 copies a piece of up to 8 bytes
// into the status block's data window, 99 writes a piece of up to 12, 97 stores the
// block and 100 {A5h, 5Ah} restarts the module. The 10-byte status block holds the
// result of the last command (0 done, 255 refused), the busy bit 7 of byte 1 and the
// data window at 2..9.
namespace XioBlock {

constexpr int ErrBadReply = 16116;   // module status 255
constexpr int ErrNoBuffer = 16505;   // a block read larger than its buffer
constexpr int ErrTimeout = 16517;    // still busy after the status reads
constexpr int StatusSize = 10;
constexpr int ReadPiece = 8, WritePiece = 12;
constexpr int ReadPolls = 11;
// Status reads of a block write or a store before the module counts as hung.
constexpr int BusyReadLimit = 200;
constexpr int CmdStore = 97, CmdReadPiece = 98, CmdWritePiece = 99, CmdRestart = 100;

struct Channel {
    // One module command {code, 0, params}.
    std::function<int(int code, const uint8_t *params, int n)> send;
    // The status block; a successful read fills StatusSize bytes.
    std::function<int(QByteArray &status)> readStatus;
    std::function<void(int ms)> pause;
    // Pause after every status read of a block write (0: the reads follow at once).
    int writePollPauseMs = 0;
};

int ReadBlock(const Channel &c, int start, int capacity, uint8_t *buffer, int length);
int WriteBlock(const Channel &c, int start, const uint8_t *data, int length);
// Command 97, 1000 ms, the busy wait, then the restart command.
int SaveConfig(const Channel &c);

} // namespace XioBlock
