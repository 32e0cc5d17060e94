/*
 * Runs the page setup dialog, which edits margins, a header and a footer on its own copies and the
 * paper directly on the printer. One set of text boxes serves both header and footer:
 * m_showingHeader tells which setup they stand for, storeBoxes moves the typed texts into it and
 * showShown fills the controls from it. Switching therefore has to store, change the flag and show
 * again, in that order. The sheet size read by showPaper is kept in millimetres, and accept tests
 * the margins against it before the dialog may close.
 */
#include "korvel/print/ui/TFmPageLayout.h"

#include "korvel/print/ReportCanvas.h"
#include "korvel/print/TCustomReport.h"
#include "support/Texts.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The literals carry Portuguese before the two bars and English after them. They are read as
// UTF-8, which the accented letters need.
QString text(const char *both)
{
    return SelectLanguageText(QString::fromUtf8(both));
}

// Ten significant digits in the short form drop trailing zeros, so 20.0 shows as "20" and 12.5 as
// "12.5". The decimal sign is a point, which readMargin accepts.
QString millimetres(double mm)
{
    return QString::number(mm, 'g', 10);
}

// The font a text box shows a line in: the line's font, not larger than a box can hold.
QFont boxFont(const ReportFont &font)
{
    // A line of size 24 is shown at 16 and one of size 10 at 10. This affects the box alone; the
    // size in the setup stays as it is.
    return font.toFont(std::min(font.size, 16));
}

// The sheet of a printer the system's page set-up cannot serve (a PDF file): paper size and
// orientation.
bool choosePaper(QPrinter *printer, QWidget *parent)
{
    // The printer is written to after the dialog is accepted, so Cancel leaves its sheet unchanged
    // and returns false.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("FmPaperSetup"));
    dialog.setWindowTitle(text("Configurar página||Page setup"));
    dialog.setProperty("helpContext", 40260);
    auto *sizes = new QComboBox(&dialog);
    sizes->setObjectName(QStringLiteral("CbPaper"));
    for (QPageSize::PageSizeId id : {QPageSize::A4, QPageSize::Letter, QPageSize::Legal, QPageSize::A3,
                                     QPageSize::A5, QPageSize::B5, QPageSize::Executive})
        sizes->addItem(QPageSize::name(id), int(id));
    // findData gives -1 when the printer's paper is not in the list above, a custom size for
    // instance. The first entry, A4, is then preselected, and OK sets that size on the printer.
    const int current = sizes->findData(int(printer->pageLayout().pageSize().id()));
    sizes->setCurrentIndex(current >= 0 ? current : 0);
    auto *portrait = new QRadioButton(text("Retrato||Portrait"), &dialog);
    portrait->setObjectName(QStringLiteral("RbPortrait"));
    auto *landscape = new QRadioButton(text("Paisagem||Landscape"), &dialog);
    landscape->setObjectName(QStringLiteral("RbLandscape"));
    (printer->pageLayout().orientation() == QPageLayout::Landscape ? landscape : portrait)->setChecked(true);
    auto *orientation = new QHBoxLayout;
    orientation->addWidget(portrait);
    orientation->addWidget(landscape);
    auto *form = new QFormLayout;
    form->addRow(text("Papel||Paper"), sizes);
    form->addRow(text("Orientação||Orientation"), orientation);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    printer->setPageSize(QPageSize(QPageSize::PageSizeId(sizes->currentData().toInt())));
    printer->setPageOrientation(landscape->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait);
    return true;
}

} // namespace

// The margins and both setups are copied, so the caller's values stay untouched and it fetches the
// results after acceptance. The printer is not copied: it is the caller's object and must outlive
// the dialog.
TFmPageLayout::TFmPageLayout(const TPageMargins &margins, const THeaderFooterSetup &header,
                             const THeaderFooterSetup &footer, QPrinter *printer, QWidget *parent)
    : QDialog(parent), m_margins(margins), m_header(header), m_footer(footer), m_printer(printer)
{
    setObjectName(QStringLiteral("FmPageLayout"));
    setProperty("helpContext", 40260);
    setWindowTitle(LoadText(60800));

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("PageControl"));

    m_tabs->addTab(buildPaperTab(), LoadText(60801));
    m_tabs->addTab(buildHeaderFooterTab(), LoadText(60802));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("Buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TFmPageLayout::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);

    // Connected after both tabs are built, because the handlers use controls from them. Checking
    // the header button during the build thus does not start ShowSetup while text boxes are still
    // missing.
    connectControls();

    // The tabs are built without sheet size, orientation or header texts; these two calls fill
    // them in. showPaper also sets the sheet size that accept relies on.
    showPaper();
    showShown();
    m_tabs->setCurrentIndex(0);
}

// The paper tab: the sheet as the printer has it, and the margins.
QWidget *TFmPageLayout::buildPaperTab()
{
    auto *paperTab = new QWidget;
    paperTab->setObjectName(QStringLiteral("TsPaper"));
    auto *paperBox = new QGroupBox(text("Papel||Paper"), paperTab);
    m_paperWidthBox = new QLineEdit(paperBox);
    m_paperWidthBox->setObjectName(QStringLiteral("EdPaperWidth"));
    m_paperHeightBox = new QLineEdit(paperBox);
    m_paperHeightBox->setObjectName(QStringLiteral("EdPaperHeight"));
    // Width and height only report the printer's sheet. They change through the printer button, as
    // does the orientation, whose buttons are disabled below.
    for (QLineEdit *box : {m_paperWidthBox, m_paperHeightBox})
        box->setReadOnly(true);
    m_portrait = new QRadioButton(text("Retrato||Portrait"), paperBox);
    m_portrait->setObjectName(QStringLiteral("RbPortrait"));
    m_landscape = new QRadioButton(text("Paisagem||Landscape"), paperBox);
    m_landscape->setObjectName(QStringLiteral("RbLandscape"));
    m_portrait->setEnabled(false);
    m_landscape->setEnabled(false);
    m_printerSetup = new QPushButton(text("Impressora...||Printer..."), paperBox);
    m_printerSetup->setObjectName(QStringLiteral("BtPrinterSetup"));
    auto *paperForm = new QFormLayout;
    paperForm->addRow(text("Largura (mm)||Width (mm)"), m_paperWidthBox);
    paperForm->addRow(text("Altura (mm)||Height (mm)"), m_paperHeightBox);
    auto *orientation = new QHBoxLayout;
    orientation->addWidget(m_portrait);
    orientation->addWidget(m_landscape);
    orientation->addStretch();
    paperForm->addRow(text("Orientação||Orientation"), orientation);
    auto *paperLayout = new QVBoxLayout(paperBox);
    paperLayout->addLayout(paperForm);
    paperLayout->addWidget(m_printerSetup, 0, Qt::AlignRight);

    auto *marginBox = new QGroupBox(text("Margens (mm)||Margins (mm)"), paperTab);
    // The boxes start from the margins given to the constructor. Later typing stays in the boxes
    // until accept reads it, so m_margins keeps the old values until then.
    const auto marginEdit = [marginBox](const char *name, double mm) {
        auto *box = new QLineEdit(millimetres(mm), marginBox);
        box->setObjectName(QLatin1String(name));
        return box;
    };
    m_top = marginEdit("EdTop", m_margins.top);
    m_bottom = marginEdit("EdBottom", m_margins.bottom);
    m_left = marginEdit("EdLeft", m_margins.left);
    m_right = marginEdit("EdRight", m_margins.right);
    auto *marginForm = new QFormLayout(marginBox);
    marginForm->addRow(text("Superior||Top"), m_top);
    marginForm->addRow(text("Inferior||Bottom"), m_bottom);
    marginForm->addRow(text("Esquerda||Left"), m_left);
    marginForm->addRow(text("Direita||Right"), m_right);

    auto *paperTabLayout = new QHBoxLayout(paperTab);
    paperTabLayout->addWidget(paperBox);
    paperTabLayout->addWidget(marginBox);
    return paperTab;
}

// The header and footer tab: the choice of setup, its text lines and its separator.
QWidget *TFmPageLayout::buildHeaderFooterTab()
{
    auto *textTab = new QWidget;
    textTab->setObjectName(QStringLiteral("TsHeaderFooter"));
    m_headerChoice = new QRadioButton(text("Cabeçalho||Header"), textTab);
    m_headerChoice->setObjectName(QStringLiteral("RbHeader"));
    m_footerChoice = new QRadioButton(text("Rodapé||Footer"), textTab);
    m_footerChoice->setObjectName(QStringLiteral("RbFooter"));
    m_headerChoice->setChecked(true);
    auto *choice = new QHBoxLayout;
    choice->addWidget(m_headerChoice);
    choice->addWidget(m_footerChoice);
    choice->addStretch();

    QGridLayout *grid = buildTextGrid(textTab);

    m_separator = new QCheckBox(LoadText(60803), textTab);
    m_separator->setObjectName(QStringLiteral("CbSeparator"));
    m_colourBar = new QPushButton(textTab);
    m_colourBar->setObjectName(QStringLiteral("PnSeparatorColor"));
    m_colourBar->setToolTip(text("Cor do separador||Separator colour"));
    m_colourBar->setFixedHeight(12);
    m_colourBar->setMinimumWidth(160);
    m_colourBar->setFlat(true);
    m_colourBar->setAutoFillBackground(true);
    auto *separator = new QHBoxLayout;
    separator->addWidget(m_separator);
    separator->addWidget(m_colourBar, 1);

    auto *textLayout = new QVBoxLayout(textTab);
    textLayout->addLayout(choice);
    textLayout->addLayout(grid);
    textLayout->addLayout(separator);
    textLayout->addStretch();
    return textTab;
}

// Three lines of left, centre and right texts, each with its font and colour buttons.
QGridLayout *TFmPageLayout::buildTextGrid(QWidget *textTab)
{
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(text("Esquerda||Left"), textTab), 0, 1);
    grid->addWidget(new QLabel(text("Centro||Centre"), textTab), 0, 2);
    grid->addWidget(new QLabel(text("Direita||Right"), textTab), 0, 3);
    static const char *const sides[] = {"Left", "Center", "Right"};
    for (int line = 0; line < 3; ++line) {
        grid->addWidget(new QLabel(text("Linha %1||Line %1").arg(line + 1), textTab), line + 1, 0);
        for (int side = 0; side < 3; ++side) {
            auto *box = new QLineEdit(textTab);
            box->setObjectName(QStringLiteral("EdL%1%2").arg(line + 1).arg(QLatin1String(sides[side])));
            box->setMinimumWidth(140);
            grid->addWidget(box, line + 1, side + 1);
            m_texts[size_t(line)][size_t(side)] = box;
        }
        auto *font = new QPushButton(text("Fonte...||Font..."), textTab);
        font->setObjectName(QStringLiteral("BtFont%1").arg(line + 1));
        grid->addWidget(font, line + 1, 4);
        m_fontButtons[size_t(line)] = font;
        // The line number is captured by value, since the loop variable is gone by the time the
        // button is clicked.
        connect(font, &QPushButton::clicked, this, [this, line] { chooseFont(line); });
        // The line's colour, shown on the button and chosen in the colour dialog.
        auto *colour = new QPushButton(textTab);
        colour->setObjectName(QStringLiteral("BtColor%1").arg(line + 1));
        colour->setToolTip(text("Cor da linha||Line colour"));
        colour->setFixedSize(24, font->sizeHint().height());
        grid->addWidget(colour, line + 1, 5);
        m_colourButtons[size_t(line)] = colour;
        connect(colour, &QPushButton::clicked, this, [this, line] { chooseLineColour(line); });
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(3, 1);
    return grid;
}

void TFmPageLayout::connectControls()
{
    // One connection serves both choices: the two buttons exclude each other, so picking the
    // footer switches the header button off. The comparison ignores a toggle to the setup that is
    // already shown.
    connect(m_headerChoice, &QRadioButton::toggled, this, [this](bool on) {
        if (on != m_showingHeader)
            ShowSetup(on);
    });
    // The separator state goes into the setup at once, unlike the texts, which wait for
    // storeBoxes.
    connect(m_separator, &QCheckBox::toggled, this, [this](bool on) {
        shown().separatorEnabled = on;
        m_colourBar->setVisible(on);
    });
    connect(m_colourBar, &QPushButton::clicked, this, &TFmPageLayout::chooseColour);
    // Native printers get the system's page setup, other output formats the small paper dialog.
    // After either is accepted the sheet must be read again, or accept would test the margins
    // against the old size.
    connect(m_printerSetup, &QPushButton::clicked, this, [this] {
        if (m_printer->outputFormat() != QPrinter::NativeFormat) {
            if (choosePaper(m_printer, this))
                showPaper();
            return;
        }
        QPageSetupDialog dialog(m_printer, this);
        if (dialog.exec() == QDialog::Accepted)
            showPaper();
    });
}

void TFmPageLayout::showPaper()
{
    // Any positive resolution serves here, because the pixels are divided by the same number
    // again; 300 stands in when the printer reports none. A sheet 2550 pixels wide at 300 per inch
    // is 8.5 inches, or 215.9 mm. The boxes show one decimal, while the members keep the full
    // value for the margin test.
    const int resolution = m_printer->resolution() > 0 ? m_printer->resolution() : 300;
    const QRect sheet = m_printer->pageLayout().fullRectPixels(resolution);
    m_paperWidth = sheet.width() / double(resolution) * TCustomReport::MmPerInch;
    m_paperHeight = sheet.height() / double(resolution) * TCustomReport::MmPerInch;
    m_paperWidthBox->setText(QString::number(m_paperWidth, 'f', 1));
    m_paperHeightBox->setText(QString::number(m_paperHeight, 'f', 1));
    const bool landscape = m_printer->pageLayout().orientation() == QPageLayout::Landscape;
    m_landscape->setChecked(landscape);
    m_portrait->setChecked(!landscape);
}

void TFmPageLayout::ShowSetup(bool header)
{
    // Must run before the flag changes: the boxes still hold the texts of the setup being left,
    // and storing them afterwards would write header texts into the footer or the reverse.
    storeBoxes();
    m_showingHeader = header;
    {
        // Without the blockers, setting the buttons from code would call the toggled handler and
        // enter this method again.
        const QSignalBlocker a(m_headerChoice);
        const QSignalBlocker b(m_footerChoice);
        m_headerChoice->setChecked(header);
        m_footerChoice->setChecked(!header);
    }
    showShown();
}

// Copies only the texts. Fonts, colours and the separator are written to the setup by their own
// handlers when they change.
void TFmPageLayout::storeBoxes()
{
    THeaderFooterSetup &setup = shown();
    for (size_t line = 0; line < 3; ++line) {
        setup.lines[line].left = m_texts[line][0]->text();
        setup.lines[line].center = m_texts[line][1]->text();
        setup.lines[line].right = m_texts[line][2]->text();
    }
}

void TFmPageLayout::showShown()
{
    const THeaderFooterSetup &setup = shown();
    for (size_t line = 0; line < 3; ++line) {
        const TReportLineSetup &l = setup.lines[line];
        const QString values[3] = {l.left, l.center, l.right};
        for (size_t side = 0; side < 3; ++side) {
            QLineEdit *box = m_texts[line][side];
            box->setText(values[side]);
            // Font and colour are set per box, so each line appears roughly as it will print, with
            // the size limited by boxFont.
            box->setFont(boxFont(l.font));
            QPalette pal = box->palette();
            pal.setColor(QPalette::Text, l.font.colour);
            box->setPalette(pal);
        }
        m_colourButtons[line]->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid #808080;")
                                                 .arg(l.font.colour.name()));
    }
    {
        // The signal is held back because this only displays the stored state. The handler that
        // would show or hide the colour bar does not run either, so its visibility is set
        // separately below.
        const QSignalBlocker block(m_separator);
        m_separator->setChecked(setup.separatorEnabled);
    }
    m_colourBar->setVisible(setup.separatorEnabled);
    m_colourBar->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid #808080;")
                                   .arg(ColorFromWindowColor(setup.separatorColor).name()));
}

void TFmPageLayout::chooseFont(int line)
{
    // The boxes are refilled from the setup at the end, even after Cancel, so texts typed since
    // the last store would be lost without this.
    storeBoxes();
    TReportLineSetup &l = shown().lines[size_t(line)];
    // The dialog opens with the stored size, not the limited one of the text box; otherwise
    // accepting a line of size 24 unchanged would reduce it to 16.
    QFontDialog dialog(l.font.toFont(l.font.size), this);
    dialog.setObjectName(QStringLiteral("FontDialog"));
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    if (dialog.exec() == QDialog::Accepted) {
        const QFont chosen = dialog.selectedFont();
        l.font.name = chosen.family();
        // QFont reports a point size of -1 when its size was given in pixels; the line then keeps
        // its former size.
        if (chosen.pointSize() > 0)
            l.font.size = chosen.pointSize();
        // Built up from zero, so an attribute the user switched off disappears. Bold and italic
        // together give both flags in one value.
        int style = 0;
        if (chosen.bold())
            style |= ReportFontStyle::Bold;
        if (chosen.italic())
            style |= ReportFontStyle::Italic;
        if (chosen.underline())
            style |= ReportFontStyle::Underline;
        if (chosen.strikeOut())
            style |= ReportFontStyle::StrikeOut;
        l.font.style = style;
    }
    showShown();
}

void TFmPageLayout::chooseColour()
{
    THeaderFooterSetup &setup = shown();
    QColorDialog dialog(ColorFromWindowColor(setup.separatorColor), this);
    dialog.setObjectName(QStringLiteral("ColorDialog"));
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() == QDialog::Accepted) {
        // The setup keeps the separator's colour as a window colour, not as a QColor, so it is
        // converted on the way into the dialog and back. Line colours are stored as QColor and
        // need no conversion.
        setup.separatorColor = WindowColorFromColor(dialog.selectedColor());
        showShown();
    }
}

void TFmPageLayout::chooseLineColour(int line)
{
    // Stored first for the same reason as in chooseFont: the refill below also happens when the
    // colour dialog is cancelled.
    storeBoxes();
    TReportLineSetup &l = shown().lines[size_t(line)];
    QColorDialog dialog(l.font.colour, this);
    dialog.setObjectName(QStringLiteral("ColorDialog"));
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() == QDialog::Accepted)
        l.font.colour = dialog.selectedColor();
    showShown();
}

// The margin boxes are on the first tab, which has to be in front before one of them can take the
// focus. Selecting its content lets the user type the new value straight over the old one.
void TFmPageLayout::refuse(QLineEdit *box)
{
    m_tabs->setCurrentIndex(0);
    ShowMessageId(15294);
    box->setFocus();
    box->selectAll();
}

// Takes a decimal comma as well as a point: " 12,5 " is trimmed and read as 12.5. Empty text, or a
// number with a thousands separator such as "1.234,5", which turns into "1.234.5", fails to
// convert and is refused like an unusable value. On false the user has already been told, and mm
// must not be used.
bool TFmPageLayout::readMargin(QLineEdit *box, double &mm)
{
    QString value = box->text().trimmed();
    value.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    mm = value.toDouble(&ok);
    if (ok && TPageMargins::Usable(mm))
        return true;
    refuse(box);
    return false;
}

void TFmPageLayout::accept()
{
    storeBoxes();
    // Read into a local value, so m_margins changes only when all four margins and both sums have
    // passed. The chain stops at the first bad box, which gives one message per attempt. Each
    // early return skips QDialog::accept and so keeps the dialog open.
    TPageMargins margins;
    if (!readMargin(m_top, margins.top) || !readMargin(m_bottom, margins.bottom)
        || !readMargin(m_left, margins.left) || !readMargin(m_right, margins.right))
        return;
    // The margins must leave a text area on the sheet, across and down.
    if (margins.left + margins.right >= m_paperWidth) {
        refuse(m_left);
        return;
    }
    if (margins.top + margins.bottom >= m_paperHeight) {
        refuse(m_top);
        return;
    }
    m_margins = margins;
    QDialog::accept();
}
