#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// Runs Z80 code in 64 KiB of memory. Library routines of the controller firmware are
// traps: when the program counter reaches a trap address the trap's function runs on
// the machine state, then the RET stored there returns to the caller. Calls return to
// a sentinel address, so a routine runs until its own RET.
class Z80Harness
{
public:
    enum Reg { AF, BC, DE, HL, AF2, BC2, DE2, HL2, IX, IY, PC, SP };
    using Trap = std::function<void(Z80Harness &)>;

    static constexpr uint16_t Sentinel = 0x0010;
    static constexpr uint16_t StackTop = 0x1F00;

    Z80Harness();
    ~Z80Harness();
    Z80Harness(const Z80Harness &) = delete;
    Z80Harness &operator=(const Z80Harness &) = delete;

    std::array<uint8_t, 65536> memory{};

    void load(uint16_t address, const uint8_t *data, int size);
    // Where the stack of a call starts (StackTop unless set), for a memory map that
    // keeps data there.
    void setStackTop(uint16_t top) { m_stackTop = top; }

    // Banked code of the later controller generations: the logical window E000h-FFFFh
    // shows physical XPC x 4096 + address of a 1 MiB space, and the long calls, jumps and
    // returns of the controller's processor (LCALL CFh, LJP C7h, LRET ED 45h) are carried
    // out here before each step. Below E000h the 64 KiB `memory` stays as it is.
    void enableBanking();
    void loadPhysical(uint32_t address, const uint8_t *data, int size);
    // Calls the code at logical `address` with XPC `xpc`; the call returns through LRET.
    bool callFar(uint8_t xpc, uint16_t address, long maxSteps = 2000000);
    uint8_t xpc() const { return m_xpc; }
    uint8_t readLogical(uint16_t address) const;
    void writeLogical(uint16_t address, uint8_t value);
    void setTrap(uint16_t address, Trap trap);
    // Calls the code at `address`; false when it did not return within `maxSteps`
    // instructions or ran into an address that holds no code (lastError tells).
    bool call(uint16_t address, long maxSteps = 2000000);
    const char *lastError() const { return m_error; }
    uint16_t lastPc() const { return m_lastPc; }

    uint16_t reg(Reg r) const;
    void setReg(Reg r, uint16_t value);
    uint8_t a() const { return uint8_t(reg(AF) >> 8); }
    // A with the Z flag set from it (the routines that leave a logic value).
    void setLogicA(uint8_t value);
    uint16_t word(uint16_t address) const { return uint16_t(memory[address] | (memory[uint16_t(address + 1)] << 8)); }
    void setWord(uint16_t address, uint16_t value);

private:
    struct Cpu;
    std::unique_ptr<Cpu> m_cpu;
    std::map<uint16_t, Trap> m_traps;
    // Carries out a long call, jump or return at `pc`; false when there is none.
    bool longTransfer(uint16_t pc);
    bool run(long maxSteps);

    std::vector<uint8_t> m_physical;
    uint8_t m_xpc = 0;
    uint16_t m_stackTop = StackTop;
    const char *m_error = "";
    uint16_t m_lastPc = 0;
};
