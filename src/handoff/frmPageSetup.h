#pragma once

#include "handoff/Handoff.h"

#include <QDialog>
#include <QDoubleSpinBox>
#include <QFont>

class QLabel;
class QPushButton;

// A margin in centimetres, shown in the user's locale ("2,75 cm" or
// "2.75 cm"); typed with a decimal comma or a decimal point alike.
class MarginBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit MarginBox(QWidget* parent);

    QValidator::State validate(QString& input, int& pos) const override;
    double valueFromText(const QString& text) const override;

private:
    QString withOwnDecimalPoint(QString text) const;
};

// "Page Setup": the four page margins and the header's font. The caller
// writes page() after OK; Cancel leaves the settings as they were.
class frmPageSetup : public QDialog {
    Q_OBJECT
public:
    frmPageSetup(const PageSettings& page, QWidget* parent);

    PageSettings page() const;

    MarginBox* txtMarginLeft = nullptr;
    MarginBox* txtMarginTop = nullptr;
    MarginBox* txtMarginRight = nullptr;
    MarginBox* txtMarginBottom = nullptr;
    QLabel* lblHeaderFont = nullptr;
    QPushButton* cmdHeaderFont = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    void chooseHeaderFont();
    void showHeaderFont();

    PageSettings m_page;
};
