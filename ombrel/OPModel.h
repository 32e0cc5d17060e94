#pragma once

#include "ombrel/DataItem.h"
#include "ombrel/ItemRecord.h"

class TOPBase;

// The panel the project is written for, its protocol, power-up behaviour, passwords
// and the resources copied from the model table (940-byte record).
class TOPModel : public RecordItem<TCustomDItem, 940>
{
public:
    static constexpr int CodeOffset = 0, DescriptionOffset = 4, DescriptionSize = 64, ProtocolOffset = 68,
                         ProtocolModeOffset = 72, InitialActionOffset = 272, FailureCharOffset = 276,
                         UseClockOffset = 280, ClockMemoryOffset = 284, PasswordOffset = 480,
                         LinesOffset = 712, ColumnsOffset = 716, TotalKeysOffset = 720, FunctionKeysOffset = 724,
                         LedsOffset = 728, MaxScreensOffset = 732, FieldsPerScreenOffset = 736,
                         BacklightOffset = 740, SoundOffset = 744, LocalRealOffset = 748,
                         LocalIntegerOffset = 752, LocalLogicOffset = 756;
    // Default passwords and logout minutes of the levels administrator, manager,
    // supervisor and operator.
    static constexpr int DefaultPasswords[4] = {1, 2, 3, 4};
    static constexpr int DefaultLogouts[4] = {2, 5, 15, 60};

    // `owner`: the workspace whose actions the check looks the initial action up in; a
    // model built without one checks only its own fields.
    explicit TOPModel(const QString &name = {}, const TOPBase *owner = nullptr);

    void SetDefaults() override;
    int ImportKeys(const IniSection &keys) override;
    void Renew() override { SetDefaults(); }
    void Check(CheckReport &report, QString &path) override;
    // The initial action.
    QList<ItemReference> References() override;

    // Copies the description and every resource field from the table row of the code.
    void CopyResources();

    int Code() const { return m_rec.i32(CodeOffset); }
    void SetCode(int code) { m_rec.setI32(CodeOffset, code); }
    QString Description() const { return m_rec.text(DescriptionOffset, DescriptionSize); }
    int Protocol() const { return m_rec.i32(ProtocolOffset); }
    void SetProtocol(int v) { m_rec.setI32(ProtocolOffset, v); }
    int ProtocolMode() const { return m_rec.i32(ProtocolModeOffset); }
    void SetProtocolMode(int v) { m_rec.setI32(ProtocolModeOffset, v); }
    int32_t InitialAction() const { return m_rec.i32(InitialActionOffset); }
    void SetInitialAction(int32_t v) { m_rec.setI32(InitialActionOffset, v); }
    bool UseClock() const { return m_rec.i32(UseClockOffset) != 0; }
    int ClockMemory() const { return m_rec.i32(ClockMemoryOffset); }
    // Level 0 administrator .. 3 operator.
    int Password(int level) const { return m_rec.i32(PasswordOffset + 8 * level); }
    int Logout(int level) const { return m_rec.i32(PasswordOffset + 8 * level + 4); }
    int Lines() const { return m_rec.i32(LinesOffset); }
    int Columns() const { return m_rec.i32(ColumnsOffset); }
    int FunctionKeys() const { return m_rec.i32(FunctionKeysOffset); }
    int Leds() const { return m_rec.i32(LedsOffset); }
    int MaxScreens() const { return m_rec.i32(MaxScreensOffset); }
    int FieldsPerScreen() const { return m_rec.i32(FieldsPerScreenOffset); }
    bool Backlight() const { return m_rec.i32(BacklightOffset) != 0; }
    bool Sound() const { return m_rec.i32(SoundOffset) != 0; }
    int LocalReal() const { return m_rec.i32(LocalRealOffset); }
    int LocalInteger() const { return m_rec.i32(LocalIntegerOffset); }
    int LocalLogic() const { return m_rec.i32(LocalLogicOffset); }

private:
    const TOPBase *m_owner = nullptr;
};
