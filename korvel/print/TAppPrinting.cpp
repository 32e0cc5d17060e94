/*
 * Builds a project report from sections and writes them to a TReportPage. The constructor reads
 * the ladder and the descriptions from the work files and indexes where the ladder uses its
 * operands; Preview and Print store the options and start the run. PrintPages then calls the
 * chosen sections in a fixed order; they share the page through m_page and get their page breaks
 * from startSection. The index fills the cross-reference and helps to tell which screens the
 * ladder shows. The ladder itself is drawn through a scaling canvas, page by page, with a legend
 * of its operands beside it.
 */
#include "korvel/print/TAppPrinting.h"

#include "korvel/print/TLdViewer.h"
#include "korvel/print/TReportPage.h"
#include "korvel/project/AppConfigStruct.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TCtrlAccess.h"
#include "korvel/project/TDbRamFlash.h"
#include "korvel/project/TMmiApi.h"
#include "korvel/project/TPlcDb.h"
#include "korvel/terminal/TerminalTables.h"
#include "platform/FilePaths.h"
#include "support/AddressText.h"
#include "support/Texts.h"

#include <QImage>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <functional>
#include <cmath>

namespace {

// Both are in the 0x00BBGGRR form of the settings; being greys, they read the same in either byte
// order.
constexpr quint32 White = 16777215;
constexpr quint32 Silver = 12632256;
const QColor BlackColour(Qt::black);

// printf-style formatting of a text of the string table (or a literal) with QString
// arguments passed as UTF-8.
template <typename... Args>
QString format(const QString &pattern, Args... args)
{
    // The arguments go through C varargs, which nothing checks here: a pattern from the string
    // table has to keep its specifiers in the number, order and type of the arguments at the call.
    // A QString cannot be passed itself, hence the utf8(...).constData() at the callers.
    return QString::asprintf(pattern.toUtf8().constData(), args...);
}

// The bytes live as long as the returned array. As a temporary in a call's argument list it lasts
// until that call is over; a pointer needed for longer needs the array in a local variable, as
// writeTableClosing does.
QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

char letterOf(int type)
{
    return TBaseLadElement::OperandLetter(type).toLatin1();
}

qint64 useKey(int type, int number)
{
    // The type goes above bit 20 and the number below it, so one map serves the operands of all
    // types. Adding 32768 keeps numbers down to -32768 from reaching into the type bits. Type 2
    // with number 5 gives 2 * 1048576 + 32773 = 2129925.
    return (qint64(type) << 20) | qint64(number + 32768);
}

QString dateText(double dayCount)
{
    return QLocale().toString(AppConfigStruct::fromDayCount(dayCount), QLocale::ShortFormat);
}

// The list of the terminal block that holds the messages of an operand type.
int listOfType(int type)
{
    // 0 stands for a type without messages; PrintTerminalMessages leaves on it before it looks at
    // the terminal.
    switch (type) {
    case OperandTypeBit::R: return TMmiApi::ListR;
    case OperandTypeBit::M: return TMmiApi::ListM;
    case OperandTypeBit::D: return TMmiApi::ListD;
    default: return 0;
    }
}

// The element code PrintTerminalScreens looks for: a T operand in a cell with another code does
// not count as showing the screen of that number.
constexpr int MessageElement = 29;

// The ladder listing is laid out in the printer's pixels, so that preview and print break
// its pages alike; this canvas draws such a layout on the page's target (the printer
// itself, or the preview image at its own scale, less the preview's scroll offset).
class PrinterScaleCanvas : public ReportCanvas
{
public:
    // `printer` measures: texts are laid out (a comment broken into lines) by the sheet's
    // own font metrics whether the target is the sheet or the preview's picture of it.
    PrinterScaleCanvas(ReportCanvas &target, ReportCanvas &printer, int dpiX, int dpiY, double sx, double sy,
                       int scroll)
        : m_target(target), m_printer(printer), m_dpiX(dpiX), m_dpiY(dpiY), m_sx(sx), m_sy(sy), m_scroll(scroll)
    {
        // Until setFont is called, measuring works with the font the target already has.
        m_font = target.font();
    }

    int dpiX() const override { return m_dpiX; }
    int dpiY() const override { return m_dpiY; }
    // The way back from target to layout pixels: a target 800 pixels wide at a scale of 0.25 is
    // 3200 layout pixels wide. The scales divide here, so they must be above zero.
    int pageWidth() const override { return int(m_target.pageWidth() / m_sx); }
    int pageHeight() const override { return int(m_target.pageHeight() / m_sy); }

    void setFont(const QFont &font, const QColor &colour) override
    {
        m_font = font;
        QFont scaled = font;
        // A font sized in points reports a pixel size of -1 and is passed on unchanged. Otherwise
        // the size is rounded and kept at 1 or more, since Qt takes no pixel size of 0: at a scale
        // of 0.25, 40 becomes 10, and 1 would come out as 0 but is raised to 1.
        if (font.pixelSize() > 0)
            scaled.setPixelSize(std::max(1, int(font.pixelSize() * m_sy + 0.5)));
        m_target.setFont(scaled, colour);
    }
    QFont font() const override { return m_font; }
    QColor fontColour() const override { return m_target.fontColour(); }
    int textWidth(const QString &text) const override
    {
        return measured([&text](ReportCanvas &c) { return c.textWidth(text); });
    }
    int textHeight(const QString &text) const override
    {
        return measured([&text](ReportCanvas &c) { return c.textHeight(text); });
    }
    void drawText(int x, int y, const QString &text) override { m_target.drawText(X(x), Y(y), text); }
    void drawTextClipped(const QRect &clip, int x, int y, const QString &text) override
    {
        // The preview's smaller font may run wider than the sheet's: its text is narrowed to
        // the sheet's width, so that the picture carries every character the sheet does.
        const int wanted = int(textWidth(text) * m_sx);
        const int drawn = m_target.textWidth(text);
        // No narrowing when the target is the printer itself, when the text already fits, or when
        // the wanted width is nothing to scale to.
        if (&m_target == &m_printer || drawn <= wanted || wanted <= 0) {
            m_target.drawTextClipped(R(clip), X(x), Y(y), text);
            return;
        }
        const QFont before = m_target.font();
        const QColor colour = m_target.fontColour();
        QFont narrow = before;
        // The stretch is a percentage: a wanted width of 180 against 200 drawn gives 90. The
        // fraction is cut off, which errs to the narrow side, and the lower bound keeps out 0,
        // which Qt does not treat as a percentage.
        narrow.setStretch(std::clamp(int(100.0 * wanted / drawn), 1, 100));
        m_target.setFont(narrow, colour);
        m_target.drawTextClipped(R(clip), X(x), Y(y), text);
        // The narrowing is for this one text; later texts have to start from the unstretched font
        // again.
        m_target.setFont(before, colour);
    }
    QColor penColour() const override { return m_target.penColour(); }
    void setPenColour(const QColor &colour) override { m_target.setPenColour(colour); }
    void drawLine(int x1, int y1, int x2, int y2) override { m_target.drawLine(X(x1), Y(y1), X(x2), Y(y2)); }
    void drawImage(const QRect &target, const QImage &image) override { m_target.drawImage(R(target), image); }
    void fillRect(const QRect &rect, const QColor &colour) override { m_target.fillRect(R(rect), colour); }
    void fillEllipse(int cx, int cy, int rx, int ry, const QColor &colour) override
    {
        // Half-axes stay at least one pixel, so that a small dot survives the reduction: 1 at a
        // scale of 0.25 would round to 0.
        m_target.fillEllipse(X(cx), Y(cy), std::max(1, int(rx * m_sx + 0.5)), std::max(1, int(ry * m_sy + 0.5)),
                             colour);
    }

private:
    // Floor after adding a half rounds in the same direction on both sides of zero, where a plain
    // cast would cut negative values towards it. In Y the scroll offset comes off after scaling,
    // so it is in target pixels.
    int X(int x) const { return int(std::floor(x * m_sx + 0.5)); }
    int Y(int y) const { return int(std::floor(y * m_sy + 0.5)) - m_scroll; }
    QRect R(const QRect &r) const
    {
        // QRect's right and bottom are the last pixels inside, so the edge one past them is scaled
        // and then stepped back. Neighbours thus still meet: at 0.25, columns 0 to 9 become 0 to
        // 2, and a rectangle starting at 10 starts at 3.
        return QRect(QPoint(X(r.left()), Y(r.top())), QPoint(X(r.right() + 1) - 1, Y(r.bottom() + 1) - 1));
    }
    // A measure in the sheet's pixels with the font as set, the printer's own font kept.
    int measured(const std::function<int(ReportCanvas &)> &measure) const
    {
        // On the printer itself setFont has already put the font in place, so there is nothing to
        // swap. In the other case the font is swapped for one measurement and put back, because
        // the page goes on using the same printer canvas.
        if (&m_target == &m_printer)
            return measure(m_printer);
        const QFont before = m_printer.font();
        const QColor colour = m_printer.fontColour();
        m_printer.setFont(m_font, colour);
        const int result = measure(m_printer);
        m_printer.setFont(before, colour);
        return result;
    }

    ReportCanvas &m_target;
    ReportCanvas &m_printer;
    int m_dpiX, m_dpiY;
    double m_sx, m_sy;
    int m_scroll;
    QFont m_font;
};

} // namespace

// The controller and terminal configurations are built as objects of this class's own, from which
// the sections read. The order of the body matters: the ladder is loaded before its lines are
// counted and its uses indexed, and m_plcDb is set before TCtrlAccess takes it.
TAppPrinting::TAppPrinting(QObject *owner, const TAppProgram &program, const ProjectEnv &env)
    : TPrintingProcess(owner, env.LastProject), m_ladder(std::make_unique<TLadDocAcs>()),
      m_ctrl(std::make_unique<CtrlConfigStruct>(program.Descriptor().ctrl)),
      m_mmi(std::make_unique<MmiConfigStruct>(program.Mmi()))
{
    // The folder and the base name are joined without a separator, so WorkDir has to end with one.
    auto workFile = [&env](const char *extension) {
        return QString::asprintf("%s%s.%s", utf8(env.WorkDir).constData(), WorkBaseName, extension);
    };
    // A work file that cannot be read leaves its object empty: the sections find nothing.
    if (m_ladder->LoadFromFile(workFile("LBF")) != 0)
        m_ladder->ClearImage();
    m_descriptions.Load(workFile("ODF"));
    // Just the path is kept; PrintNvramBase reads the file anew whenever it runs.
    m_valueBasePath = workFile("RFB");
    m_usedLines = m_ladder->UsedLineCount();
    indexUses();

    // The database may be absent: channelTypeText and PrintModuleConfiguration test the pointer
    // before they ask it.
    m_plcDb = env.PlcDb;
    m_ctrlAccess = std::make_unique<TCtrlAccess>(m_ctrl.get(), m_mmi.get(), m_plcDb);
    // The options dialog offers the terminal sections for the terminals of type 1 and 2:
    // both print them.
    if (m_mmi->modelType == 1 || m_mmi->modelType == 2)
        m_mmiApi = std::make_unique<TMmiApi>(m_mmi.get());

    const AppConfigStruct &d = program.Descriptor();
    m_projectName = program.GetProjectName();
    m_controllerName = program.GetControllerName();
    m_terminalName = program.GetTerminalText();
    m_nodeAddress = program.GetNodeAddress();
    m_programName = d.nameText();
    m_description = d.descriptionText();
    m_responsible = d.responsibleText();
    m_company = d.companyText();
    m_version = d.version;
    m_revision = d.revision;
    m_createdWith = d.createdWith;
    m_created = d.created;
    m_lastLoadText = d.lastLoadText(dateText);
    m_lastChange = d.lastChange;
    m_pictureFolder = env.ProgramFolder();

    // The position in each list is the code that FunctionName and KeyName look up, so the texts
    // must stay in the order of their ids. Function code 0 is text 40001 and code 3 is 40004; key
    // code 0 is text 40012, and the 55 key texts cover codes 0 to 54.
    for (int id = 40001; id <= 40011; ++id)
        m_functionTexts << LoadText(id);
    for (int id = 40012; id <= 40066; ++id)
        m_keyTexts << LoadText(id);
}

TAppPrinting::~TAppPrinting() = default;

int TAppPrinting::Preview(const QString &settingsFile, const TReportOptions &options)
{
    // Stored before the run starts, because the sections are chosen while it is under way.
    // PageSetup leaves the options as they were.
    m_options = options;
    return Machine().Preview(settingsFile);
}

int TAppPrinting::Print(const QString &settingsFile, const TReportOptions &options)
{
    m_options = options;
    return Machine().Print(settingsFile);
}

int TAppPrinting::PageSetup(const QString &settingsFile)
{
    return Machine().PageSetup(settingsFile);
}

// ---- the ladder's operand uses ----

void TAppPrinting::indexUses()
{
    m_uses.clear();
    auto add = [this](int type, int number, int position) {
        QVector<int> &list = m_uses[useKey(type, number)];
        // The scan runs line by line and column by column, so a repeat from the same cell can only
        // be the last entry. A PID block that names one M operand as both SP and PV is thus listed
        // once.
        if (list.isEmpty() || list.back() != position)
            list.push_back(position);
    };
    for (int line = 0; line < m_usedLines; ++line)
        for (int column = 0; column < TLdProgAcs::Columns; ++column) {
            const LadderCell &cell = *m_ladder->CellAt(line, column);
            const int position = line * 16 + column;
            const int type = TBaseLadElement::OperandType(cell);
            const int number = TBaseLadElement::OperandNumber(cell);
            if (type != 0)
                add(type, number, position);
            // A PID cell shows just its T operand; the M and D operands it works with stand in the
            // record of that number. Without this step an operand used by nothing but a PID block
            // would be missing from the index.
            if (TBaseLadElement::ElementCode(cell) == LadderCode::Pid && type == OperandTypeBit::T) {
                if (const TPidRecord *pid = m_ladder->PidRecord(number)) {
                    // -1: the PID block names no operand there.
                    for (int m : {int(pid->SP), int(pid->PV), int(pid->OV)})
                        if (m >= 0)
                            add(OperandTypeBit::M, m, position);
                    for (int dnum : {int(pid->GP), int(pid->TI), int(pid->TD)})
                        if (dnum >= 0)
                            add(OperandTypeBit::D, dnum, position);
                }
            }
        }
}

const QVector<int> *TAppPrinting::uses(int type, int number) const
{
    // Null means the ladder does not use the operand. The pointer leads into m_uses and holds as
    // long as the map is not changed.
    const auto it = m_uses.constFind(useKey(type, number));
    return it == m_uses.constEnd() ? nullptr : &it.value();
}

// ---- report generator ----

void TAppPrinting::startSection()
{
    // The first section that prints takes the page at hand; later ones break to a new page.
    // Sections with nothing to print must return before calling this, or they would leave an empty
    // page and cost the next section its place on the first.
    if (m_sectionPrinted)
        m_page->NewPage();
    else
        m_sectionPrinted = true;
}

void TAppPrinting::PrintPages(TReportPage &page)
{
    // Set anew for each run, since the same object can preview and then print: a flag left over
    // from the last run would put a page break before the first section.
    m_page = &page;
    m_sectionPrinted = false;
    // The font the text sections count on; those that change it put this one back at their end.
    page.SetFont(QStringLiteral("Arial"), 0, BlackColour, 8);
    using namespace ReportOption;
    if (option(TitlePage))
        PrintTitlePage();
    if (option(ModuleConfiguration))
        PrintModuleConfiguration();
    // The order of the pairs in these tables is the order of the sections in the report.
    const std::pair<int, int> descriptions[] = {{DescriptionsR, OperandTypeBit::R}, {DescriptionsM, OperandTypeBit::M},
                                                {DescriptionsL, OperandTypeBit::L}, {DescriptionsD, OperandTypeBit::D},
                                                {DescriptionsX, OperandTypeBit::X}};
    for (const auto &[index, type] : descriptions)
        if (option(index))
            PrintDescriptions(type);
    const std::pair<int, int> constants[] = {{ConstantsK, OperandTypeBit::K}, {ConstantsY, OperandTypeBit::Y},
                                             {ConstantsQ, OperandTypeBit::Q}, {ConstantsW, OperandTypeBit::W}};
    for (const auto &[index, type] : constants)
        if (option(index))
            PrintConstants(type);
    if (option(CrossReference))
        PrintCrossReference();
    const std::pair<int, int> messages[] = {{TerminalMessagesR, OperandTypeBit::R},
                                            {TerminalMessagesM, OperandTypeBit::M},
                                            {TerminalMessagesD, OperandTypeBit::D}};
    for (const auto &[index, type] : messages)
        if (option(index))
            PrintTerminalMessages(type);
    if (option(TerminalScreens))
        PrintTerminalScreens();
    if (option(NvramBase))
        PrintNvramBase();
    if (option(ReportOption::Ladder))
        PrintLadder();
    if (option(SpecialBlocks))
        PrintSpecialBlocks();
}

// ---- title page ----

void TAppPrinting::PrintTitlePage()
{
    TReportPage &page = *m_page;
    // Switched off while the title page is written and on again at its end, for the sections that
    // follow.
    page.headerEnabled = false;
    page.footerEnabled = false;
    startSection();

    // Without the picture the title page simply has none.
    const QString picturePath = platform::FilePaths::findNoCase(m_pictureFolder, QStringLiteral("KORVEL.BMP"));
    const QImage picture = picturePath.isEmpty() ? QImage() : QImage(picturePath);
    // The width divides below, so a picture that could not be read or has no width is passed over.
    if (!picture.isNull() && picture.width() > 0) {
        page.GotoRow(10);
        const QRect free = page.FreeRect();
        const int width = free.width() / 2;
        // The picture takes half the free width, a quarter in from the left, and keeps its
        // proportions: with 2000 pixels free, a picture of 400 by 300 is drawn 1000 by 750. The
        // product is formed in 64 bits so that a large picture cannot overflow it.
        const int height = int(qint64(picture.height()) * width / picture.width());
        page.DrawBitmap(picture, QRect(free.left() + free.width() / 4, free.top(), width, height));
    }

    page.GotoRow(30);
    page.WriteRuled(format(LoadText(40099), utf8(LoadText(29950)).constData(), 2, 9, 3, ' '), TReportPage::Center, 3);
    page.Write(QStringLiteral("\n\n"));

    // The text width comes in inches and tab stops are set in millimetres. With a text area of 180
    // mm the middle is 90: text at the first stop ends at 80, text at the second begins at 90,
    // which leaves a 10 mm channel down the page.
    const double middle = page.TextAreaWidth() * TCustomReport::MmPerInch / 2;
    page.ClearTabStops();
    page.AddTabStop(TReportPage::Right, middle - 10);
    page.AddTabStop(TReportPage::Left, middle);
    auto line = [&page](int id, const QString &value) { page.Write(format(LoadText(id), utf8(value).constData())); };
    line(40100, m_projectName);
    page.Write(format(LoadText(40101), m_nodeAddress));
    line(40102, m_programName);
    line(40103, m_controllerName);
    line(40105, m_terminalName.isEmpty() ? LoadText(40104) : m_terminalName);
    page.Write(format(LoadText(40106), m_version, m_revision));
    line(40107, m_description);
    line(40108, m_responsible);
    line(40109, m_company);
    // The version is packed in decimal, thousands for the first number, hundreds for the second
    // and two digits for the last: 3207 prints as 3.2.07. A negative value gets the fixed text
    // instead.
    const int v = m_createdWith;
    line(40110, v < 0 ? QStringLiteral("ARDUN6/7 [DOS]")
                      : format(QStringLiteral("%s Ver %d.%d.%02d"), utf8(LoadText(29966)).constData(), v / 1000,
                               (v % 1000) / 100, v % 100));
    line(40111, dateText(m_created));
    line(40112, m_lastLoadText);
    page.WriteRuled(format(LoadText(40113), utf8(dateText(m_lastChange)).constData()), page.DefaultAlignment(), 1);

    page.headerEnabled = true;
    page.footerEnabled = true;
}

// ---- module configuration ----

QString TAppPrinting::channelTypeText(const QString &kindName)
{
    // Failed lookups are remembered too, as an empty text, so the database is asked once per kind.
    // The caller takes an empty text as a sign to keep the name from the project.
    const auto it = m_channelTypes.constFind(kindName);
    if (it != m_channelTypes.constEnd())
        return *it;
    ChannelSpecStruct channel;
    const QString text = m_plcDb && m_plcDb->ReadChannelSpec(kindName, channel) == 0 ? channel.ShortText : QString();
    m_channelTypes.insert(kindName, text);
    return text;
}

void TAppPrinting::PrintModuleConfiguration()
{
    const CtrlConfigStruct &ctrl = *m_ctrl;
    // The count comes from the stored configuration and indexes the rack array, so it is held
    // within the array's size.
    const int racks = std::clamp(int(ctrl.rackCount), 0, CtrlConfigStruct::MaxRacks);
    bool any = false;
    // Looked up before startSection, so that a configuration without modules costs no page.
    for (int r = 0; r < racks; ++r)
        any = any || ctrl.racks[size_t(r)].usedModules() > 0;
    if (!any)
        return;
    TReportPage &page = *m_page;
    startSection();
    page.GotoRow(3);
    page.WriteRuled(LoadText(40096), TReportPage::Center, 3);
    page.Write(QStringLiteral("\n\n"));

    const int model = ctrl.modelCode;
    // Other models leave the three columns blank, in the heading and in the rows, while the row
    // format stays the same.
    const bool switches = model == 200 || model == 201 || model == 202 || model == 251 || model == 252;
    for (int r = 0; r < racks; ++r) {
        const RackConfigStruct &rack = ctrl.racks[size_t(r)];
        for (int m = 0; m < rack.usedModules(); ++m) {
            const ModuleConfigStruct &module = rack.modules[size_t(m)];
            // Set again for each module, because the channel table further down replaces the
            // stops.
            setLeftTabStops({10, 20, 50, 90, 120, 140, 160});
            const QString n1 = switches ? QStringLiteral("S1") : QString();
            const QString n2 = switches ? QStringLiteral("S2") : QString();
            const QString n3 = switches ? QStringLiteral("S3") : QString();
            page.WriteRuled(format(LoadText(40097), utf8(n1).constData(), utf8(n2).constData(), utf8(n3).constData()),
                            page.DefaultAlignment(), 3);
            QString s[3];
            if (switches) {
                const int word = module.address;
                // The columns show bits 3, 4 and 5 of the address, with a set bit as OFF: 40 is
                // binary 101000 and prints OFF, ON, OFF. An address of 0 prints dashes, although
                // its bits would read as three times ON.
                for (int i = 0; i < 3; ++i)
                    s[i] = word == 0 ? QStringLiteral("---")
                                     : ((word >> (3 + i)) & 1 ? QStringLiteral("OFF") : QStringLiteral("ON"));
            }
            page.Write(format(QStringLiteral("\n%02d\t%02d\t%s\t%s\t%d\t%s\t%s\t%s\n"), r, int(module.slot),
                              utf8(TPlcDb::FormatPartNumber(module.code, QStringLiteral("301."))).constData(),
                              utf8(module.moduleName()).constData(), module.usedChannels(), utf8(s[0]).constData(),
                              utf8(s[1]).constData(), utf8(s[2]).constData()));
            // The specification serves twice: for the description here and for the channel kinds
            // below. Without it the module still prints, with a substitute text and the kinds as
            // the project names them.
            ModuleSpecStruct spec;
            const bool known = m_plcDb && m_plcDb->ReadModuleSpec(module.code, spec) == 0;
            if (known)
                page.WriteText(spec.Description + QStringLiteral("\n\n"), TReportPage::Left);
            else
                page.WriteText(LoadText(40098), TReportPage::Left);

            setLeftTabStops({15, 30, 85});
            page.WriteRuled(LoadText(40095), page.DefaultAlignment(), 1);
            page.Write(QStringLiteral("\n"));
            for (int c = 0; c < module.usedChannels(); ++c) {
                // A channel without an operand name gets no row, so the channel numbers in the
                // first column may have gaps.
                const QString name = m_ctrlAccess->ChannelOperandName(r, m, c);
                if (name.isEmpty())
                    continue;
                const int type = TBaseLadElement::OperandTypeOfLetter(name.at(0));
                // The name is a letter and a number: M0007 gives the type of M and 7. On a failed
                // conversion toInt returns 0, which would be taken for operand 0, so -1 marks that
                // case.
                bool ok = false;
                int number = name.mid(1).toInt(&ok);
                if (!ok)
                    number = -1;
                // The type in the report's language, from the database; the project keeps
                // the name of the language its configuration was made in.
                QString kind = module.channels[size_t(c)].text();
                // The module found in the database may have fewer channels than the project says
                // are in use; the rest keep the project's name.
                if (known && c < spec.ChannelCount) {
                    const QString shortText = channelTypeText(spec.ChannelKinds[size_t(c)]);
                    if (!shortText.isEmpty())
                        kind = shortText;
                }
                page.Write(format(QStringLiteral("%02d\t%s\t%s\t%s\n"), c, utf8(name).constData(), utf8(kind).constData(),
                                  utf8(m_descriptions.DescriptionText(type, number)).constData()));
            }
            page.Write(QStringLiteral("\n"));
        }
    }
}

// ---- identifiers and constants ----

void TAppPrinting::writeTableClosing(int lines, int usedText, int unusedText, int type)
{
    // Both closing texts receive the type name, so their patterns take the same single argument.
    const QByteArray name = utf8(TBaseLadElement::OperandTypeName(type));
    m_page->Write(format(LoadText(lines > 0 ? usedText : unusedText), name.constData()));
}

void TAppPrinting::setLeftTabStops(std::initializer_list<double> stops)
{
    // The old stops go first; otherwise those of the previous section would remain among the new
    // ones.
    m_page->ClearTabStops();
    for (double stop : stops)
        m_page->AddTabStop(TReportPage::Left, stop);
}

// Starts a table whose title and captions are written by a page hook, so that they repeat where
// the table runs over to further pages. The hook is set before startSection, in time for the
// table's first page. It captures the name by value because it outlives this call. The caller
// removes it after the table, or the next section's pages would carry this heading.
void TAppPrinting::startOperandTable(int type, std::initializer_list<double> stops, int titleText, int captionsText)
{
    setLeftTabStops(stops);
    TReportPage &page = *m_page;
    const QByteArray name = utf8(TBaseLadElement::OperandTypeName(type));
    SetPageHook([&page, name, titleText, captionsText](int) {
        page.Write(QStringLiteral("\n\n"));
        page.WriteRuled(format(LoadText(titleText), name.constData()), TReportPage::Center, 3);
        page.WriteRuled(LoadText(captionsText), TReportPage::Continue, 1);
        page.Write(QStringLiteral("\n\n"));
    });
    startSection();
}

void TAppPrinting::PrintDescriptions(int type)
{
    // A negative number means the ladder has no operands of the type, and the section is left out;
    // otherwise the number itself is part of the range.
    const int highest = m_ladder->HighestOperandNumber(type);
    if (highest < 0)
        return;
    TReportPage &page = *m_page;
    startOperandTable(type, {12, 20, 60, 80}, 40091, 40092);
    int lines = 0;
    const char letter = letterOf(type);
    for (int j = 0; j <= highest; ++j) {
        const bool used = isUsed(type, j);
        const QString tag = m_descriptions.GetTag(type, j).trimmed();
        const QString description = m_descriptions.DescriptionText(type, j).trimmed();
        // A row needs a use in the ladder, a tag or a description. M0007 with a tag but no use
        // prints with an X, while M0008 with none of the three is passed over.
        if (!used && tag.isEmpty() && description.isEmpty())
            continue;
        page.Write(format(QStringLiteral("%c%04d\t%s\t%s\t%s\n"), letter, j, used ? "" : "X", utf8(tag).constData(),
                          utf8(description).constData()));
        ++lines;
    }
    writeTableClosing(lines, 40093, 40094, type);
    // Removed after the closing line, so that a closing line which falls on a new page still
    // stands under the heading.
    SetPageHook(nullptr);
}

void TAppPrinting::PrintConstants(int type)
{
    const int highest = m_ladder->HighestOperandNumber(type);
    if (highest < 0)
        return;
    TReportPage &page = *m_page;
    // The values of type W are texts and get a column up to 100 mm; numbers make do with 40.
    const bool text = type == OperandTypeBit::W;
    startOperandTable(type, {12.0, 20.0, text ? 100.0 : 40.0, text ? 130.0 : 70.0}, 40086, 40087);
    int lines = 0;
    const char letter = letterOf(type);
    for (int j = 0; j <= highest; ++j) {
        const bool used = isUsed(type, j);
        const OperandDescEntry *entry = m_descriptions.FindEntry(type, j);
        // An entry alone is enough for a row here, even with an empty tag and description, because
        // it may carry a value.
        if (!used && !entry)
            continue;
        // Stays in place when the operand has no entry, or has one without the ValueSet flag, so a
        // missing value is not printed as 0.
        QString tag, description, value = LoadText(40088);
        if (entry) {
            tag = entry->Tag.trimmed();
            description = entry->Description.trimmed();
            if (entry->Flags & OperandDescEntry::ValueSet) {
                const bool hex = entry->Flags & OperandDescEntry::HexMark;
                switch (type) {
                case OperandTypeBit::Q:
                    value = QString::asprintf("%f", double(entry->RealValue()));
                    break;
                case OperandTypeBit::K:
                    // The mask cuts the sign extension: -1 prints as FFFFh and not as FFFFFFFFh.
                    value = hex ? QString::asprintf("%04Xh", unsigned(entry->Value) & 0xFFFFu)
                                : QString::asprintf("%d", int(entry->Value));
                    break;
                case OperandTypeBit::Y:
                    // The hex mark goes before the address mark when both are set. Here the full
                    // 32 bits are shown, so 255 prints as 000000FFh.
                    if (hex)
                        value = QString::asprintf("%08Xh", unsigned(entry->Value));
                    else if (entry->Flags & OperandDescEntry::AddressMark)
                        value = IpToText(uint32_t(entry->Value));
                    else
                        value = QString::asprintf("%d", int(entry->Value));
                    break;
                // Reached by W, the one remaining type PrintPages asks for.
                default:
                    value = entry->TextValue;
                    break;
                }
            }
        }
        page.Write(format(QStringLiteral("%c%04d\t%s\t%s\t%s\t%s\n"), letter, j, entry && !used ? "X" : "",
                          utf8(value).constData(), utf8(tag).constData(), utf8(description).constData()));
        ++lines;
    }
    writeTableClosing(lines, 40089, 40090, type);
    SetPageHook(nullptr);
}

// ---- cross-reference ----

void TAppPrinting::PrintCrossReference()
{
    std::vector<std::pair<int, int>> types;
    // Operand types are single bits, so doubling from 1 to 8192 visits 14 of them. Those with
    // operands are collected first, so that a ladder without operands starts no page.
    for (int type = 1; type <= 8192; type <<= 1) {
        const int highest = m_ladder->HighestOperandNumber(type);
        if (highest >= 0)
            types.emplace_back(type, highest);
    }
    if (types.empty())
        return;
    TReportPage &page = *m_page;
    page.ClearTabStops();
    page.AddTabStop(TReportPage::Left, 12);
    page.AddTabStop(TReportPage::Left, 45);
    startSection();
    constexpr int PiecesPerRow = 11; // "%04d-%02d  " is 9 characters: 11 fit in 99
    for (const auto &[type, highest] : types) {
        page.Write(QStringLiteral("\n\n"));
        page.WriteRuled(format(LoadText(40675), utf8(TBaseLadElement::OperandTypeName(type)).constData()),
                        TReportPage::Center, 3);
        page.WriteRuled(LoadText(40676), TReportPage::Continue, 1);
        page.Write(QStringLiteral("\n\n"));
        const char letter = letterOf(type);
        for (int j = 0; j <= highest; ++j) {
            const QVector<int> *list = uses(type, j);
            if (!list)
                continue;
            const QByteArray tag = utf8(m_descriptions.GetTag(type, j).trimmed());
            // An operand with 25 uses takes three rows of 11, 11 and 3 positions. The rows after
            // the first begin with two tabs, which puts their positions under those of the first
            // row.
            for (int first = 0; first < list->size(); first += PiecesPerRow) {
                QString row = first == 0 ? QString::asprintf("%c%04d\t%s\t", letter, j, tag.constData())
                                         : QStringLiteral("\t\t");
                for (int k = first; k < std::min<int>(first + PiecesPerRow, list->size()); ++k)
                    row += QString::asprintf("%04d-%02d  ", list->at(k) / 16, list->at(k) % 16);
                // Takes off the two blanks behind the last position. The list is never empty,
                // since indexUses creates one just to put a position in it.
                row.chop(2);
                page.Write(row + QLatin1Char('\n'));
            }
        }
    }
}

// The initial values the project keeps for the NVRAM and the Flash, list by list, each
// operand with its value, tag and description; nothing without values.
void TAppPrinting::PrintNvramBase()
{
    TDbRamFlash values;
    // A base that cannot be read is treated like one without values: the section is left out.
    if (values.Load(m_valueBasePath) != 0)
        return;
    bool any = false;
    for (int key = 0; key < TDbRamFlash::ListCount; ++key)
        any = any || !values.List(key).empty();
    if (!any)
        return;
    TReportPage &page = *m_page;
    setLeftTabStops({12, 45, 80});
    startSection();
    page.WriteRuled(LoadText(40670), TReportPage::Center, 1);
    static const int types[] = {OperandTypeBit::R, OperandTypeBit::M, OperandTypeBit::D};
    for (int key = 0; key < TDbRamFlash::ListCount; ++key) {
        const auto &list = values.List(key);
        if (list.empty())
            continue;
        // The lists run R, M, D for the NVRAM and then in the same order for the Flash. List 4 is
        // thus M (4 % 3 = 1) of the Flash.
        const int type = types[key % 3];
        page.Write(format(LoadText(40680), key < 3 ? "NVRAM" : "Flash",
                          utf8(TBaseLadElement::OperandTypeName(type)).constData()));
        page.WriteRuled(LoadText(40681), page.DefaultAlignment(), 1);
        // The rule is drawn across the row after the heading: that row stays empty.
        page.Write(QStringLiteral("\n"));
        for (const TDbRamFlash::Item &item : list) {
            // The value as the base's file writes it, after the operand.
            const QString line = QString::fromLatin1(TDbRamFlash::ItemLine(key, item));
            // Takes what follows the first equals sign, so a value that contains one itself stays
            // whole.
            const QString value = line.section(QLatin1Char('='), 1);
            page.Write(format(QStringLiteral("%c%04d\t%s\t%s\t%s\n"), letterOf(type), int(item.operand),
                              utf8(value).constData(), utf8(m_descriptions.GetTag(type, item.operand).trimmed()).constData(),
                              utf8(m_descriptions.DescriptionText(type, item.operand).trimmed()).constData()));
        }
    }
}

// The options dialog does not offer this section; an option byte left set by an older
// settings file prints nothing rather than a page saying the section is missing.
void TAppPrinting::PrintSpecialBlocks() {}

// ---- terminal ----

QString TAppPrinting::KeyName(int code) const
{
    // A code beyond the loaded texts prints as its number, so the reader still sees which key is
    // meant.
    return code >= 0 && code < m_keyTexts.size() ? m_keyTexts.at(code) : QString::number(code);
}

QString TAppPrinting::FunctionName(int code) const
{
    return code >= 0 && code < m_functionTexts.size() ? m_functionTexts.at(code) : QString::number(code);
}

// Finds the first entry at or after the index that belongs to the list and has text in its first
// line; callers go on with the result plus one. An entry that throws ends the search instead of
// being skipped. Since -1 is a valid index for the screens, NoEntry has to be a different value,
// and callers must compare with it and not test for a negative one.
int TAppPrinting::NextUsedEntry(int list, int index) const
{
    if (!m_mmiApi)
        return NoEntry;
    for (int i = index; i <= TMmiApi::LastIndex; ++i) {
        try {
            const MmiEntryRecord &e = std::as_const(*m_mmiApi).Entry(list, i);
            if (e.list == list && !e.lineText(0).trimmed().isEmpty())
                return i;
        } catch (const EMmiApi &) {
            return NoEntry;
        }
    }
    return NoEntry;
}

void TAppPrinting::PrintTerminalMessages(int type)
{
    const int list = listOfType(type);
    if (!m_mmiApi || list == 0)
        return;
    // Searched before the section is started, so a type without messages leaves no page behind.
    int index = NextUsedEntry(list, 0);
    if (index == NoEntry)
        return;
    TReportPage &page = *m_page;
    setLeftTabStops({30, 70, 90});
    startSection();
    page.Write(QStringLiteral("\n"));
    page.WriteRuled(format(QStringLiteral("%s %s\n"), utf8(LoadText(40067)).constData(),
                           utf8(TBaseLadElement::OperandTypeName(type)).constData()),
                    TReportPage::Center, 1);
    page.Write(QStringLiteral("\n\n"));
    // One dash more than the display has columns, to cover the bar that opens the text row: 16
    // columns give 17 dashes. The lengths agree on paper because the rows are printed in a font of
    // fixed width.
    const QByteArray frame(std::clamp(m_mmiApi->DisplayColumns(), 0, MmiConfigStruct::MaxDisplayColumns) + 1, '-');
    page.SetFont(QStringLiteral("Courier New"), 0, BlackColour, 8);
    const char letter = letterOf(type);
    for (; index != NoEntry; index = NextUsedEntry(list, index + 1)) {
        const MmiEntryRecord &e = std::as_const(*m_mmiApi).Entry(list, index);
        // The index of a message is also the number of its operand, so the same number serves to
        // look for a use in the ladder.
        const QString usage = isUsed(type, index) ? QString() : LoadText(40068);
        const QString mode = (e.fields[0].flags & 0x8000) ? LoadText(40069) : LoadText(40070);
        page.Write(format(LoadText(40071), QString::asprintf("%c%04d", letter, index).toUtf8().constData(),
                          frame.constData()));
        page.Write(format(QStringLiteral("\t|%s\t%s\t%s\n"), utf8(e.lineText(0)).constData(), utf8(mode).constData(),
                          utf8(usage).constData()));
        page.Write(format(QStringLiteral("\t%s\n\n"), frame.constData()));
    }
    // Undoes the change to the fixed-width font for the sections that follow.
    page.SetFont(QStringLiteral("Arial"), 0, BlackColour, 8);
}

void TAppPrinting::PrintTerminalScreens()
{
    if (!m_mmiApi)
        return;
    TReportPage &page = *m_page;
    const MmiConfigStruct &mmi = *m_mmi;
    page.ClearTabStops();
    page.AddTabStop(TReportPage::Left, 30);
    page.AddTabStop(TReportPage::Left, 80);
    startSection();
    page.WriteRuled(LoadText(40072), TReportPage::Center, 1);
    page.Write(format(LoadText(40073), utf8(mmi.modelNameText()).constData()));
    // Without a model the section ends after its heading and the model's name; the details below
    // would have nothing to describe.
    if (mmi.modelId == 0)
        return;

    const int list = TMmiApi::ListScreens;
    // A first pass that just counts, because the number is printed ahead of the screens. It starts
    // at -1, where an entry stands before T0000 that is printed under the name S.
    int usedScreens = 0;
    for (int i = NextUsedEntry(list, -1); i != NoEntry; i = NextUsedEntry(list, i + 1))
        ++usedScreens;
    // The clamped count bounds the loops over the key records; the count printed below is the one
    // in the configuration.
    const int functionKeys = std::clamp(int(mmi.functionKeyCount), 0, MmiConfigStruct::MaxFunctionKeys);
    page.Write(format(LoadText(40074), int(mmi.displayLines), int(mmi.displayColumns)));
    page.Write(format(LoadText(40075), usedScreens));
    page.Write(format(LoadText(40076), int(mmi.keyCount)));
    page.Write(format(LoadText(40077), int(mmi.functionKeyCount)));

    // The heading of the key table appears only if at least one key has a function.
    bool programmed = false;
    for (int k = 0; k < functionKeys; ++k)
        programmed = programmed || mmi.functionKeys[size_t(k)].function != 0;
    if (programmed) {
        page.WriteRuled(LoadText(40078), TReportPage::Left, 1);
        page.WriteRuled(LoadText(40079), TReportPage::Left, 1);
        page.Write(QStringLiteral("\n"));
        for (int k = 0; k < functionKeys; ++k) {
            // Function key k is the key that the keyboard window programs into record k:
            // digits 0 to 9, F1 to F6, the decimal point and the sign key, in that order.
            const int keyCode = k < int(TerminalTables::FunctionKeyCodes.size()) ? TerminalTables::FunctionKeyCodes[size_t(k)] : -1;
            const MmiFunctionKey &key = mmi.functionKeys[size_t(k)];
            if (key.function == 0)
                continue;
            const int f = key.function;
            // The function decides the kind of operand: 2 and 8 take an M, 3 and 9 a D, the others
            // an R. Function 8 with operand 15 prints M0015.
            const char letter = (f == 2 || f == 8) ? 'M' : ((f == 3 || f == 9) ? 'D' : 'R');
            // A record past the end of the key table has no known key and prints a question mark,
            // but its function and operand are still listed.
            const QString keyName = keyCode < 0 ? QStringLiteral("?") : KeyName(keyCode);
            page.Write(format(QStringLiteral("%s\t%s\t%c%04d\n"), utf8(keyName).constData(),
                              utf8(FunctionName(f)).constData(), letter, int(key.operand)));
        }
    }
    page.WriteRuled(LoadText(40080), TReportPage::Left, 1);
    page.Write(QStringLiteral("\n\n"));

    const QByteArray frame(std::clamp(int(mmi.displayColumns), 0, MmiConfigStruct::MaxDisplayColumns) + 1, '-');
    page.SetFont(QStringLiteral("Courier New"), 0, BlackColour, 8);
    // Held to the number of lines an entry can store, since the value indexes them below.
    const int lines = std::clamp(int(mmi.displayLines), 0, MmiEntryRecord::Lines);
    for (int i = NextUsedEntry(list, -1); i != NoEntry; i = NextUsedEntry(list, i + 1)) {
        QString usage;
        if (i >= 0) {
            // The note is assumed and then withdrawn once a cell with the message element is
            // found. A use of the T operand alone is not enough, because other elements, such as
            // the PID block, take a T operand too. Screen S has no such operand and never gets the
            // note.
            usage = LoadText(40081);
            if (const QVector<int> *cells = uses(OperandTypeBit::T, i))
                for (int position : *cells) {
                    const LadderCell *cell = m_ladder->CellAt(position / 16, position % 16);
                    if (cell && TBaseLadElement::ElementCode(*cell) == MessageElement) {
                        usage.clear();
                        break;
                    }
                }
        }
        const QString name = i < 0 ? QStringLiteral("S") : QString::asprintf("T%04d", i);
        page.Write(format(LoadText(40082), utf8(name).constData(), frame.constData()));
        const MmiEntryRecord &e = std::as_const(*m_mmiApi).Entry(list, i);
        // The note about the screen's use stands beside its first line; the others get an empty
        // text in that place.
        for (int k = 0; k < lines; ++k)
            page.Write(format(LoadText(40083), k, utf8(e.lineText(k)).constData(),
                              utf8(k == 0 ? usage : QString()).constData()));
        // The screen's fields: the operand each one shows, where and how.
        for (int f = 0; f < e.usedFields(); ++f) {
            const MmiFieldRecord &field = e.fields[size_t(f)];
            // Types 1 to 6 are known; a field with another value is skipped, which also keeps the
            // index into the letters below in range.
            if (field.dataType <= 0 || field.dataType > 6)
                continue;
            // The indirect types name the integer memory that holds the operand's number.
            const char letter = field.dataType >= 4 ? 'M' : "RMD"[field.dataType - 1];
            // The type's name follows from its number: type 2 is an M operand with text 40510,
            // type 5 an M as well, with text 40513.
            page.Write(format(LoadText(40679), f, QString::asprintf("%c%04d", letter, int(field.operand)).toUtf8().constData(),
                              utf8(LoadText(40508 + field.dataType)).constData(), int(field.line), int(field.column),
                              int(field.length),
                              utf8((field.flags & 0x8000) ? LoadText(40069) : LoadText(40070)).constData()));
        }
        page.Write(format(QStringLiteral("\t%s\n\n"), frame.constData()));
    }
    page.SetFont(QStringLiteral("Arial"), 0, BlackColour, 8);
}

// ---- ladder listing ----

void TAppPrinting::TagOfCell(int line, int column, QString &text) const
{
    // Called by the viewer for a cell's operand text when tags are asked for. The text comes in
    // with the operand's name and is replaced only if there is something better, so returning
    // early leaves the name standing.
    const LadderCell *cell = m_ladder->CellAt(line, column);
    if (!cell)
        return;
    const int type = TBaseLadElement::OperandType(*cell);
    if (type == 0)
        return;
    // An operand without a tag keeps its name: a ladder printed with tags from a project
    // that has few or none would otherwise show elements without their operands.
    const QString tag = m_descriptions.GetTag(type, TBaseLadElement::OperandNumber(*cell)).trimmed();
    if (!tag.isEmpty())
        text = tag;
}

void TAppPrinting::PrintLadder()
{
    if (m_usedLines == 0)
        return;
    TReportPage &page = *m_page;
    startSection();
    // The free rectangle of the page (cursor to the right margin and the footer), in the
    // printer's pixels, narrowed to its left two thirds.
    const double resX = page.PrinterResolutionX(), resY = page.PrinterResolutionY();
    // Rounds to the nearest pixel; the lengths are in inches and the resolutions in pixels per
    // inch.
    auto px = [](double v) { return int(std::trunc(v + 0.5)); };
    QRect area(QPoint(px((page.CursorX() + page.LeftMargin()) * resX),
                      px((page.CursorY() + page.TopMargin() + page.HeaderHeight()) * resY)),
               QPoint(px((page.PaperWidth() - page.RightMargin()) * resX),
                      px((page.PaperHeight() - page.BottomMargin() - page.FooterHeight()) * resY)));
    // A free width of 1500 pixels leaves the ladder 1000 and the legend the rest.
    area.setRight(area.left() + 2 * area.width() / 3);

    // The scales are target pixels per printer pixel: a target at 96 per inch and a printer at 600
    // give 0.16. The viewer therefore lays out in printer pixels in either case.
    PrinterScaleCanvas canvasOnTarget(*page.TargetCanvas(), *page.PrinterCanvas(), int(resX), int(resY),
                                      page.HorizontalScale() / resX, page.VerticalScale() / resY, page.ScrollOffset());
    ReportCanvas *canvas = &canvasOnTarget;
    TLdViewer viewer(canvas);
    viewer.SetColours(m_ladderColours);
    viewer.EraseCells = false;
    viewer.ShowDocumentation = option(ReportOption::LadderDocumentation);
    if (option(ReportOption::LadderTags))
        viewer.OnOperandText = [this](int line, int column, QString &text) { TagOfCell(line, column, text); };
    if (option(ReportOption::LadderBlackAndWhite))
        viewer.SetBlackAndWhite();
    // Set after the palette and after SetBlackAndWhite, so the paper stays white whichever of them
    // was applied.
    viewer.BackColor = White;
    viewer.DocBackColor = White;
    // The editor's colours suit its dark background; one that is white or nearly (the
    // labels and the operands by default) would vanish on the white paper: it prints black.
    for (quint32 *colour : {&viewer.FillColor, &viewer.LineColor, &viewer.LabelColor, &viewer.OperandColor,
                            &viewer.DocColor})
        if (ColorFromWindowColor(*colour).lightness() >= 192)
            *colour = 0;
    // The program read when this object was made, with its documentation.
    viewer.Image() = m_ladder->Image();
    for (const auto &doc : m_ladder->DocumentationEntries())
        viewer.NewDocumentation(doc->Line, doc->Height, doc->Text);
    // This first rectangle is there to learn how many lines fit; the viewer gets its final one
    // after the centring below.
    viewer.SetRect(area.left(), area.top(), area.right(), area.bottom());

    const int h = viewer.CellHeight();
    // Splits the height left over by the lines between top and bottom. With a height of 1000,
    // cells of 90 and 11 lines, (1000 - 900) / 2 + 1 moves both edges in by 51. The viewer then
    // has to be told the new rectangle, or it would draw in the old one.
    const int gap = (area.height() - (viewer.LinesOnPage() - 1) * h) / 2 + 1;
    area.setTop(area.top() + gap);
    area.setBottom(area.bottom() - gap);
    viewer.SetRect(area.left(), area.top(), area.right(), area.bottom());

    // The legend's column starts 2 mm to the right of the ladder: 3000 pixels at 600 per inch are
    // 127 mm, so the stop is at 129.
    const double widthMm = area.width() / resX * TCustomReport::MmPerInch;
    page.ClearTabStops();
    page.AddTabStop(TReportPage::Left, widthMm + 2);

    // The order matters when a page runs short of rows: the types at the front get their place
    // first.
    static const int legendTypes[] = {OperandTypeBit::I, OperandTypeBit::O, OperandTypeBit::E, OperandTypeBit::S,
                                      OperandTypeBit::R, OperandTypeBit::M, OperandTypeBit::L, OperandTypeBit::D,
                                      OperandTypeBit::K, OperandTypeBit::Q, OperandTypeBit::Y};
    int remaining = m_usedLines;
    while (remaining > 0) {
        // The ladder is drawn straight on the canvas and not through Write, so a page still
        // waiting to begin is begun here.
        page.StartPendingPage();
        const int first = viewer.FirstLine();
        // At least one line is counted per page, so the remaining number falls on every pass and
        // the loop ends even if no line fits.
        const int onPage = std::max(viewer.LinesOnPage(), 1);
        // For a page whose output is suppressed the drawing is skipped but the counting goes on,
        // so the pages after it hold the same lines as in a full print.
        if (!page.SuppressOutput()) {
            if (!option(ReportOption::NoLineNumbers)) {
                QFont numbers(QStringLiteral("Arial"));
                numbers.setPixelSize(std::max(h / 2, 1));
                canvas->setFont(numbers, ColorFromWindowColor(Silver));
                // The width of four digits centres the number across the ladder; every second line
                // gets one.
                const int numberWidth = canvas->textWidth(QStringLiteral("0000"));
                // Only lines of the program are numbered (the last page's empty rows are not).
                for (int s = 0; s < std::min(viewer.LinesOnPage(), remaining); s += 2)
                    canvas->drawText(area.left() + (area.width() - numberWidth) / 2,
                                     area.top() + viewer.RowOfLine(s) * h + h / 3,
                                     QString::asprintf("%04d", first + s));
            }
            viewer.SetRect(area.left(), area.top(), area.right(), area.bottom());
            viewer.DrawPage();
            // The line numbers left their own font on the same target; the row limit below and the
            // legend need the page's font again.
            page.SetFont(QStringLiteral("Arial"), 0, BlackColour, 8);
            const int rowLimit = int(std::trunc(page.TextAreaHeight() / page.RowHeight()));
            for (int type : legendTypes)
                PrintOperandLegend(first, onPage, rowLimit, type);
        }
        remaining -= onPage;
        // No break after the last page: the next section makes its own through startSection, and
        // two would leave an empty sheet.
        if (remaining > 0) {
            page.NewPage();
            viewer.SetFirstLine(first + onPage);
        }
    }
    page.SetFont(QStringLiteral("Arial"), 0, BlackColour, 8);
}

// Lists the operands of one type that appear in the page's lines, once each and in the order they
// are met, for as long as rows remain. What does not fit is left out, so that the legend cannot
// push the ladder on to another page.
void TAppPrinting::PrintOperandLegend(int firstLine, int lineCount, int rowLimit, int type)
{
    TReportPage &page = *m_page;
    // A block needs three rows, the heading and one entry with a tag and its description. With a
    // limit of 60 it may still start at row 57, but not at 58.
    if (page.CurrentRow() > rowLimit - 3)
        return;
    // The last page can reach past the end of the program, and the cells are dereferenced without
    // a test.
    const int last = std::min(firstLine + lineCount, TLdProgAcs::Lines);
    std::vector<int> numbers;
    QSet<int> seen;
    for (int line = firstLine; line < last; ++line)
        for (int column = 0; column < TLdProgAcs::Columns; ++column) {
            const LadderCell &cell = *m_ladder->CellAt(line, column);
            if (TBaseLadElement::OperandType(cell) != type)
                continue;
            const int number = TBaseLadElement::OperandNumber(cell);
            if (!seen.contains(number)) {
                seen.insert(number);
                numbers.push_back(number);
            }
        }
    if (numbers.empty())
        return;
    page.Write(format(QStringLiteral("\t------- [ %s ] -------\n"),
                      utf8(TBaseLadElement::OperandTypeName(type)).constData()));
    const char letter = letterOf(type);
    for (int number : numbers) {
        const QByteArray description = utf8(m_descriptions.DescriptionText(type, number).trimmed());
        const QString tag = m_descriptions.GetTag(type, number).trimmed();
        if (tag.isEmpty()) {
            if (page.CurrentRow() >= rowLimit)
                break;
            page.Write(format(QStringLiteral("\t%c%04d: %s\n"), letter, number, description.constData()));
        } else {
            // An entry with a tag takes two rows, so it stops one row earlier than one without;
            // the tag is not printed apart from its description.
            if (page.CurrentRow() >= rowLimit - 1)
                break;
            page.Write(format(QStringLiteral("\t%c%04d: [ Tag: %s ]\n"), letter, number, utf8(tag).constData()));
            page.Write(format(QStringLiteral("\t%s\n"), description.constData()));
        }
    }
    // Sets the blocks apart, unless the page is already full.
    if (page.CurrentRow() < rowLimit)
        page.Write(QStringLiteral("\n"));
}
