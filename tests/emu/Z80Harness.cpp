/*
 * Drives a z80ex processor whose memory callbacks come back into the harness. A caller loads code,
 * sets traps and registers, then uses call or callFar, which push Sentinel as the return address
 * and hand over to run. Before stepping at an instruction boundary, run checks for the sentinel,
 * then a long transfer, then a trap. Registers and memory persist between calls, so results are
 * read back from them afterwards.
 */
#include "tests/emu/Z80Harness.h"

#include <z80ex.h>

#include <cstring>

struct Z80Harness::Cpu
{
    Z80EX_CONTEXT *context = nullptr;
};

namespace {

Z80EX_BYTE readMemory(Z80EX_CONTEXT *, Z80EX_WORD address, int, void *data)
{
    return static_cast<Z80Harness *>(data)->readLogical(address);
}

void writeMemory(Z80EX_CONTEXT *, Z80EX_WORD address, Z80EX_BYTE value, void *data)
{
    static_cast<Z80Harness *>(data)->writeLogical(address, value);
}

Z80EX_BYTE readPort(Z80EX_CONTEXT *, Z80EX_WORD, void *)
{
    return 0xFF;
}

void writePort(Z80EX_CONTEXT *, Z80EX_WORD, Z80EX_BYTE, void *)
{
}

Z80EX_BYTE readInterrupt(Z80EX_CONTEXT *, void *)
{
    return 0xFF;
}

Z80_REG_T regOf(Z80Harness::Reg r)
{
    switch (r) {
    case Z80Harness::AF: return regAF;
    case Z80Harness::BC: return regBC;
    case Z80Harness::DE: return regDE;
    case Z80Harness::HL: return regHL;
    case Z80Harness::AF2: return regAF_;
    case Z80Harness::BC2: return regBC_;
    case Z80Harness::DE2: return regDE_;
    case Z80Harness::HL2: return regHL_;
    case Z80Harness::IX: return regIX;
    case Z80Harness::IY: return regIY;
    case Z80Harness::PC: return regPC;
    default: return regSP;
    }
}

} // namespace

Z80Harness::Z80Harness() : m_cpu(std::make_unique<Cpu>())
{
    // The callbacks keep this pointer for the context's whole life, so the harness must stay at
    // one address.
    m_cpu->context = z80ex_create(readMemory, this, writeMemory, this, readPort, this, writePort, this,
                                  readInterrupt, this);
    memory[Sentinel] = 0x76; // HALT: never executed, the run stops at its address
}

Z80Harness::~Z80Harness()
{
    z80ex_destroy(m_cpu->context);
}

void Z80Harness::load(uint16_t address, const uint8_t *data, int size)
{
    for (int i = 0; i < size; ++i)
        memory[uint16_t(address + i)] = data[i];
}

void Z80Harness::setTrap(uint16_t address, Trap trap)
{
    // Goes into memory directly, so with banking on a trap must lie below E000h for its RET to be
    // fetched.
    memory[address] = 0xC9; // RET
    m_traps[address] = std::move(trap);
}

void Z80Harness::enableBanking()
{
    // A non-empty m_physical is also what turns banking on, so this must precede loadPhysical.
    // Calling it again wipes what was loaded.
    m_physical.assign(size_t(1) << 20, 0xFF);
}

void Z80Harness::loadPhysical(uint32_t address, const uint8_t *data, int size)
{
    for (int i = 0; i < size; ++i)
        m_physical[(address + uint32_t(i)) & 0xFFFFFu] = data[i];
}

uint8_t Z80Harness::readLogical(uint16_t address) const
{
    // With XPC 10h, address E123h reads physical 1E123h. The mask wraps sums past 1 MiB: XPC FFh
    // at E000h gives 10D000h, hence 0D000h.
    if (!m_physical.empty() && address >= 0xE000)
        return m_physical[(uint32_t(m_xpc) * 4096 + address) & 0xFFFFFu];
    return memory[address];
}

void Z80Harness::writeLogical(uint16_t address, uint8_t value)
{
    if (!m_physical.empty() && address >= 0xE000)
        m_physical[(uint32_t(m_xpc) * 4096 + address) & 0xFFFFFu] = value;
    else
        memory[address] = value;
}

bool Z80Harness::longTransfer(uint16_t pc)
{
    if (m_physical.empty())
        return false;
    Z80EX_CONTEXT *cpu = m_cpu->context;
    const uint8_t op = readLogical(pc);
    const uint16_t target = uint16_t(readLogical(uint16_t(pc + 1)) | readLogical(uint16_t(pc + 2)) << 8);
    const uint8_t xpc = readLogical(uint16_t(pc + 3));
    uint16_t sp = z80ex_get_reg(cpu, regSP);
    // With SP 1F00h and the call at E100h, XPC lands at 1EFEh and E104h at 1EFCh, the layout LRET
    // pops.
    if (op == 0xCF) { // LCALL: XPC, then the return address
        sp = uint16_t(sp - 2);
        setWord(sp, m_xpc);
        sp = uint16_t(sp - 2);
        setWord(sp, uint16_t(pc + 4));
        z80ex_set_reg(cpu, regSP, sp);
        m_xpc = xpc;
        z80ex_set_reg(cpu, regPC, target);
        return true;
    }
    if (op == 0xC7) { // LJP
        m_xpc = xpc;
        z80ex_set_reg(cpu, regPC, target);
        return true;
    }
    // These opcodes mean something else to a plain Z80 (ED 45h is RETN), so they must be caught
    // before z80ex_step.
    if (op == 0xED && readLogical(uint16_t(pc + 1)) == 0x45) { // LRET
        z80ex_set_reg(cpu, regPC, word(sp));
        m_xpc = uint8_t(word(uint16_t(sp + 2)));
        z80ex_set_reg(cpu, regSP, uint16_t(sp + 4));
        return true;
    }
    return false;
}

bool Z80Harness::callFar(uint8_t xpc, uint16_t address, long maxSteps)
{
    Z80EX_CONTEXT *cpu = m_cpu->context;
    uint16_t sp = m_stackTop;
    sp = uint16_t(sp - 2);
    // The same frame LCALL builds, so the routine's LRET restores the caller's XPC and lands on
    // Sentinel.
    setWord(sp, m_xpc);
    sp = uint16_t(sp - 2);
    setWord(sp, Sentinel);
    z80ex_set_reg(cpu, regSP, sp);
    z80ex_set_reg(cpu, regPC, address);
    m_xpc = xpc;
    return run(maxSteps);
}

bool Z80Harness::call(uint16_t address, long maxSteps)
{
    Z80EX_CONTEXT *cpu = m_cpu->context;
    uint16_t sp = m_stackTop;
    sp = uint16_t(sp - 2);
    setWord(sp, Sentinel);
    z80ex_set_reg(cpu, regSP, sp);
    z80ex_set_reg(cpu, regPC, address);
    return run(maxSteps);
}

bool Z80Harness::run(long maxSteps)
{
    Z80EX_CONTEXT *cpu = m_cpu->context;
    m_error = "";
    for (long step = 0; step < maxSteps; ++step) {
        const uint16_t pc = z80ex_get_reg(cpu, regPC);
        m_lastPc = pc;
        // z80ex steps a prefix byte separately and reports it as a nonzero type. The program
        // counter is then inside an instruction, where no check may fire. Each prefix still uses
        // up one step.
        if (z80ex_last_op_type(cpu) == 0) {
            if (pc == Sentinel)
                return true;
            // Goes round again so that the target itself is checked: an LRET to Sentinel must end
            // the run.
            if (longTransfer(pc))
                continue;
            // Looked up before the low address test, so traps may sit below 1000h. The step below
            // then executes the trap's RET.
            if (const auto t = m_traps.find(pc); t != m_traps.end())
                t->second(*this);
            else if (pc < 0x1000) {
                m_error = "call of an address without a routine";
                return false;
            }
        }
        z80ex_step(cpu);
    }
    m_error = "no return within the step bound";
    return false;
}

uint16_t Z80Harness::reg(Reg r) const
{
    return z80ex_get_reg(m_cpu->context, regOf(r));
}

void Z80Harness::setReg(Reg r, uint16_t value)
{
    z80ex_set_reg(m_cpu->context, regOf(r), value);
}

void Z80Harness::setLogicA(uint8_t value)
{
    uint8_t f = uint8_t(reg(AF) & 0xFF);
    // Bit 6 of F is Z: value 0 with F 01h gives AF 0041h.
    f = value ? uint8_t(f & ~0x40) : uint8_t(f | 0x40);
    setReg(AF, uint16_t((value << 8) | f));
}

void Z80Harness::setWord(uint16_t address, uint16_t value)
{
    // Low byte first, and past the banked window, so stacks must stay below E000h.
    memory[address] = uint8_t(value & 0xFF);
    memory[uint16_t(address + 1)] = uint8_t(value >> 8);
}
