#pragma once

#include "korvel/compiler/TAssemblyPlc.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryFile>

#include <memory>

#include <string>
#include <string_view>

// The emitter through which the code generators produce machine code: it takes
// instructions as mnemonic and register ids with their numbers, lists each one's text
// with its address in an optional listing file, encodes it at once into the code buffer
// from the same parts (no text is read back), and keeps the
// register evaluation stack (level 1 in A, levels 2 to 7 in B, C, D, E, H and L).
class T180Compiler : public TAssemblyPlc
{
public:
    static constexpr int kMaxEvalDepth = 7;

    T180Compiler(std::uint8_t *codeStart, int freeSpace);
    ~T180Compiler() override;

    // Creates the listing file and writes its header: 0, or 30067 when it cannot be created.
    int OpenListing(const QString &fileName);
    bool ListingOpen() const { return m_listingOpen; }
    void CloseListing();
    void ListingComment(const QString &text, bool prefix);
    // The same for a text already in the listing's code page.
    void ListingCommentText(std::string_view text, bool prefix);

    // Lists the line at the current address (when the listing is open), then assembles it.
    // Each returns the length of the instruction.
    int EmitLine(const QString &text);
    int EmitLine(std::string_view text);
    int EmitLine(const char *text) { return EmitLine(std::string_view(text)); }
    int EmitText(const QString &text) { return EmitLine(text); }
    // Lists and assembles the instruction given by its parts (TAssembly180::AssembleParts):
    // the listing has the text FormatParts makes, the code the bytes of that text.
    int EmitParts(int mnemonic, Arg first = {}, Arg second = {});
    int EmitOp(int mnemonic);
    int EmitOpR(int mnemonic, int reg);
    int EmitOpRR(int mnemonic, int reg1, int reg2);
    // Register A reads the word's address, "A,(nnnnh)"; any other register the value.
    int EmitOpRWord(int mnemonic, int reg, int value);
    int EmitOpRByte(int mnemonic, int reg, int value);
    int EmitOpRValue(int mnemonic, int reg, bool indirect, int value);
    int EmitOpWordR(int mnemonic, int value, int reg);
    int EmitOpValueR(int mnemonic, int value, bool indirect, int reg);

    // Evaluation stack.
    void PushEval();
    void PopEval();
    void SaveContext(bool withAF);
    void RestoreContext();
    virtual void ResetEval();
    int EvalDepth() const { return m_depth; }
    void SetEvalDepth(int depth);
    bool ContextSaved() const { return m_contextSaved; }
    // The register of an evaluation level 1..7.
    static int EvalRegister(int level);

private:
    void listLine(const char *text, int length);
    void writeListing(const char *data, qsizetype size);
    // The same for bytes already in their disk form (CR LF line breaks).
    void writeListingDiskForm(const char *data, qsizetype size);
    void flushListing();

    int m_depth = 0;
    int m_savedDepth = 0;
    bool m_saveAF = false;
    bool m_contextSaved = false;
    bool m_listingOpen = false;
    // The listing is written beside its place and renamed over it when closed.
    std::unique_ptr<QTemporaryFile> m_listing;
    QString m_listingName;
    std::string m_listingBuffer;
};
