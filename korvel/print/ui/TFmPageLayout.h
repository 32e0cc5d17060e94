#pragma once

#include "korvel/print/TPageMargins.h"
#include "korvel/print/TReportHeader.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QGridLayout;
class QLineEdit;
class QPrinter;
class QPushButton;
class QRadioButton;
class QTabWidget;

// The page layout dialog: paper and margins on one tab, the texts, fonts and separator of
// the header and the footer on the other. Works on copies of the two setups; OK refuses
// margins that are not numbers, are negative or leave no text area on the sheet.
class TFmPageLayout : public QDialog
{
    Q_OBJECT
public:
    TFmPageLayout(const TPageMargins &margins, const THeaderFooterSetup &header,
                  const THeaderFooterSetup &footer, QPrinter *printer, QWidget *parent = nullptr);

    // The values after OK.
    const TPageMargins &Margins() const { return m_margins; }
    const THeaderFooterSetup &HeaderSetup() const { return m_header; }
    const THeaderFooterSetup &FooterSetup() const { return m_footer; }

    // The setup on show: true for the header.
    bool ShowingHeader() const { return m_showingHeader; }
    void ShowSetup(bool header);

    // The sheet in millimetres, as the dialog shows it.
    double PaperWidth() const { return m_paperWidth; }
    double PaperHeight() const { return m_paperHeight; }

    void accept() override;

private:
    QWidget *buildPaperTab();
    QWidget *buildHeaderFooterTab();
    QGridLayout *buildTextGrid(QWidget *textTab);
    void connectControls();
    THeaderFooterSetup &shown() { return m_showingHeader ? m_header : m_footer; }
    void storeBoxes();
    void showShown();
    void showPaper();
    void chooseFont(int line);
    void chooseColour();
    void chooseLineColour(int line);
    // The margin of a box, or false after telling the user and selecting the box.
    bool readMargin(QLineEdit *box, double &mm);
    void refuse(QLineEdit *box);

    TPageMargins m_margins;
    THeaderFooterSetup m_header;
    THeaderFooterSetup m_footer;
    QPrinter *m_printer;
    bool m_showingHeader = true;
    double m_paperWidth = 0;
    double m_paperHeight = 0;

    QTabWidget *m_tabs;
    QLineEdit *m_paperWidthBox;
    QLineEdit *m_paperHeightBox;
    QRadioButton *m_portrait;
    QRadioButton *m_landscape;
    QLineEdit *m_top;
    QLineEdit *m_bottom;
    QLineEdit *m_left;
    QLineEdit *m_right;
    QPushButton *m_printerSetup;
    QRadioButton *m_headerChoice;
    QRadioButton *m_footerChoice;
    std::array<std::array<QLineEdit *, 3>, 3> m_texts{}; // [line][left, centre, right]
    std::array<QPushButton *, 3> m_fontButtons{};
    std::array<QPushButton *, 3> m_colourButtons{};
    QCheckBox *m_separator;
    QPushButton *m_colourBar;
};
