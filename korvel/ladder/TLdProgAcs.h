#pragma once

#include "korvel/ladder/LadderImage.h"
#include "korvel/ladder/TBaseLadElement.h"
#include "support/TFileMannager.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <memory>
#include <optional>

// One ladder program in memory (the program image) and its reader from a .LBF file,
// with the grid accessors and searches every reader of a program uses.
//
// .LBF: common file header (type 106; 103 and 105 read with 8 PID records) followed by
// the PID records, the 12-byte password, the project id, the checksum, the 780 reserved
// bytes and the cells of the used lines (80 bytes per line).
class TLdProgAcs : public TBaseLadElement
{
public:
    static constexpr int Lines = LadderImage::Lines;
    static constexpr int Columns = LadderImage::Columns;
    static constexpr int FileType = 106;
    static constexpr const char *FileDescription = "Arquivo do Programa Ladder";

    // `headerTexts` is the header template of the global environment
    // (ProjectEnv.FileHeaderTexts), written into every file this object saves.
    explicit TLdProgAcs(const FileHeaderTexts &headerTexts = {});
    virtual ~TLdProgAcs();
    TLdProgAcs(const TLdProgAcs &) = delete;
    TLdProgAcs &operator=(const TLdProgAcs &) = delete;

    // Zeros everywhere, PID records at their cleared values. 0.
    virtual int ClearImage();
    // Reads a .LBF file. `expectedPassword` is the stored (scrambled) form of the
    // project password; a program bound to another project (id or password) gives 30201.
    // On any failure the image is left cleared.
    virtual int LoadFromFile(const QString &path, const std::optional<QByteArray> &expectedPassword = std::nullopt,
                             int expectedProjectId = 0);
    // Reads the program from the bytes of a whole .LBF file, as LoadFromFile does (the
    // documentation beside a file is not looked for, the file path is not changed).
    int LoadFromBytes(const QByteArray &fileBytes, const std::optional<QByteArray> &expectedPassword = std::nullopt,
                      int expectedProjectId = 0);
    // The next cell carrying the operand (PID records of PID elements count for
    // M and D operands). 0, or 30609 with the position past the last cell examined.
    virtual int FindOperand(int &line, int &column, int number, int type, int lastLine);
    // CRC-32 over the significant cells of the used lines; also stored.
    virtual uint32_t ComputeChecksum();

    // A cell that may be written: the lines counted as used are looked for up to it.
    LadderCell *CellAt(int line, int column);
    const LadderCell *CellAt(int line, int column) const;
    // Lines up to the last one holding an element (a code other than free).
    int UsedLineCount() const;
    int ElementInputCount(int line, int column) const;
    // The next top cell of an element with the code after (line, column): 0, or 30608
    // with the position past the grid. Element codes are looked for below the used-line
    // bound only.
    int FindElement(int &line, int &column, int code) const;
    int FindOperandOfType(int &line, int &column, int &number, int type, int lastLine) const;
    int FreeOperandNumber(int type, int first, int &number, int last) const;
    int HighestOperandNumber(int type) const;
    int OperandOccurrence(int line, int column, int firstColumn, int firstLine) const;
    // The PID record of Tindex; null outside 0..31.
    TPidRecord *PidRecord(int index);
    const TPidRecord *PidRecord(int index) const;
    uint32_t Checksum() const { return m_image->checksum; }

    // True while the object holds a program image (always, between construction and
    // destruction).
    bool HasImage() const { return m_image != nullptr; }
    // The whole image to write: the used lines are looked for over all of it afterwards.
    LadderImage &Image()
    {
        m_usedBound = Lines;
        return *m_image;
    }
    const LadderImage &Image() const { return *m_image; }
    // The whole image of another program, its used-line bound with it (Image() = ...
    // would leave the used lines to be looked for over the whole grid).
    void CopyImageFrom(const TLdProgAcs &source);
    // Exchanges the images of two programs, with their used-line bounds, PID record
    // counts and file paths: a program another object loaded is taken without a copy.
    void SwapImage(TLdProgAcs &other);

    // The project binding.
    QByteArray Password() const; // stored form, up to the first NUL
    void SetPassword(const QByteArray &storedForm);
    int ProjectId() const { return m_image->projectId; }
    void SetProjectId(int id) { m_image->projectId = id; }

    // The path of the last file read successfully.
    const QString &FilePath() const { return m_filePath; }
    void SetFilePath(const QString &path) { m_filePath = path; }

    const FileHeaderTexts &HeaderTexts() const { return m_headerTexts; }

    // A cell is significant for the checksum when its code is neither 0 nor 1 or it
    // carries a vertical link.
    static bool IsSignificant(const LadderCell &cell);

protected:
    // Reads the program from an opened file; the image is cleared and the file closed.
    int loadOpened(TFileMannager &file, const std::optional<QByteArray> &expectedPassword, int expectedProjectId);

    // The cleared image, whatever a derived class does in its ClearImage.
    void clearOwnImage();
    // Moves one cell forward from (line, column) and turns a line of -1 into 0.
    static void stepForward(int &line, int &column);
    // Code that writes an element code into the cells of m_image directly calls this
    // with the line past the last one it writes to (see m_usedBound).
    void noteElementLines(int endLine) { m_usedBound = std::clamp(endLine, m_usedBound, int(Lines)); }

    FileHeaderTexts m_headerTexts;
    std::unique_ptr<LadderImage> m_image;
    QString m_filePath;
    int m_pidRecordCount = LadderImage::PidCount;
    // No line at or past this one holds an element code, so UsedLineCount and
    // FindElement look below it only. Exact after a clear or a load; raised by every write that may place a code
    // (CellAt and Image for writing, noteElementLines), and never lowered in between, so
    // that a cell pointer kept across calls stays covered.
    int m_usedBound = 0;
};
