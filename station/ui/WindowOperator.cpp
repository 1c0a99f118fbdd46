#include "station/ui/WindowOperator.h"

#include "station/core/Evenements.h"
#include "station/ui/FrmListe.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QInputDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <cstdio>
#include <cstdlib>

namespace {

QMessageBox::StandardButton standardButton(MsgAnswer a)
{
    switch (a) {
    case MsgAnswer::Ok: return QMessageBox::Ok;
    case MsgAnswer::Cancel: return QMessageBox::Cancel;
    case MsgAnswer::Abort: return QMessageBox::Abort;
    case MsgAnswer::Retry: return QMessageBox::Retry;
    case MsgAnswer::Ignore: return QMessageBox::Ignore;
    case MsgAnswer::Yes: return QMessageBox::Yes;
    case MsgAnswer::No: return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon boxIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Critical: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::Exclamation: return QMessageBox::Warning;
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

// The button's name as the box shows it.
QString nomReponse(MsgAnswer a)
{
    switch (a) {
    case MsgAnswer::Ok: return QStringLiteral("OK");
    case MsgAnswer::Cancel: return QStringLiteral("Annuler");
    case MsgAnswer::Abort: return QStringLiteral("Abandonner");
    case MsgAnswer::Retry: return QStringLiteral("Réessayer");
    case MsgAnswer::Ignore: return QStringLiteral("Ignorer");
    case MsgAnswer::Yes: return QStringLiteral("Oui");
    case MsgAnswer::No: return QStringLiteral("Non");
    }
    return {};
}

} // namespace

void WindowOperator::SansEcran(const QString& title, const QString& text, const QString& reponse) const
{
    const QString ligne = title + QStringLiteral(": ") + text + QStringLiteral(" (sans écran: ") + reponse +
                          QLatin1Char(')');
    std::fprintf(stderr, "%s\n", ligne.toLocal8Bit().constData());
    std::fflush(stderr);
    if (Trace)
        Trace(ligne);
}

void WindowOperator::Attach(QWidget* parent, QPlainTextEdit* messageZone)
{
    parent_ = parent;
    zone_ = messageZone;
    if (zone_ && !pendingZone_.isEmpty()) {
        const QString pending = pendingZone_;
        pendingZone_.clear();
        AppendMessageZone(pending);
    }
}

MsgAnswer WindowOperator::MsgBox(const QString& text, MsgButtons buttons, MsgIcon icon,
                                 const QString& title, int defaultButton)
{
    const QString titre = title.isEmpty() ? QStringLiteral("ULMIX") : title;
    // The station breaks lines with CR or CR LF; the box wants line feeds.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (PersonneNeVoitLEcran()) {
        const MsgAnswer reponse = EscapeAnswer(buttons);
        SansEcran(titre, shown, nomReponse(reponse));
        return reponse;
    }
    QMessageBox box(parent_);
    box.setIcon(boxIcon(icon));
    box.setWindowTitle(titre);
    box.setText(shown);
    const int n = ButtonCount(buttons);
    QMessageBox::StandardButtons set;
    for (int i = 0; i < n; ++i)
        set |= standardButton(ButtonAnswer(buttons, i));
    box.setStandardButtons(set);
    box.setDefaultButton(standardButton(ButtonAnswer(buttons, defaultButton)));
    // The box's own loop is a wait of the routine that asked; a stop signal closes it as
    // Escape would, and once one has come no box opens.
    if (Evenements::FinDemandee())
        return EscapeAnswer(buttons);
    const Evenements::Boucle attente([&box] { box.reject(); });
    const int clicked = box.exec();
    for (int i = 0; i < n; ++i)
        if (clicked == standardButton(ButtonAnswer(buttons, i)))
            return ButtonAnswer(buttons, i);
    return EscapeAnswer(buttons);
}

QString WindowOperator::InputBox(const QString& prompt, const QString& title,
                                 const QString& defaultText)
{
    const QString titre = title.isEmpty() ? QStringLiteral("ULMIX") : title;
    if (PersonneNeVoitLEcran()) {
        SansEcran(titre, prompt, QStringLiteral("Annuler"));
        return {};
    }
    if (Evenements::FinDemandee())
        return {};
    QInputDialog dialogue(parent_);
    dialogue.setInputMode(QInputDialog::TextInput);
    dialogue.setWindowTitle(titre);
    dialogue.setLabelText(prompt);
    dialogue.setTextValue(defaultText);
    const Evenements::Boucle attente([&dialogue] { dialogue.reject(); });
    return dialogue.exec() == QDialog::Accepted ? dialogue.textValue() : QString();
}

bool WindowOperator::CtrlDown() const
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

bool WindowOperator::ShiftDown() const
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

void WindowOperator::EndProgram(int exitCode)
{
    // At once, without the shutdown sequence: committed rows are already on disk.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

// The station writes CR LF line ends; the text control keeps plain line feeds.
QString WindowOperator::MessageZoneText() const
{
    if (!zone_)
        return pendingZone_;
    QString text = zone_->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

void WindowOperator::SetMessageZoneText(const QString& text)
{
    if (!zone_) {
        pendingZone_ = text;
        return;
    }
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    zone_->setPlainText(plain);
}

void WindowOperator::AppendMessageZone(const QString& text)
{
    if (!zone_) {
        pendingZone_ += text;
        return;
    }
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QTextCursor c(zone_->document());
    c.movePosition(QTextCursor::End);
    c.insertText(plain);
    // The caret at the end: the zone shows its last line.
    zone_->setTextCursor(c);
    zone_->verticalScrollBar()->setValue(zone_->verticalScrollBar()->maximum());
}

void WindowOperator::ReplaceLastMessageLine(const QString& line)
{
    if (!zone_) {
        OperatorInterface::ReplaceLastMessageLine(line);
        return;
    }
    QString plain = line;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // A zone ended by a line break has an empty last block: the line is the one before it.
    QTextBlock derniere = zone_->document()->lastBlock();
    if (derniere.text().isEmpty() && derniere.previous().isValid())
        derniere = derniere.previous();
    QTextCursor c(zone_->document());
    c.setPosition(derniere.position());
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    c.insertText(plain);
    zone_->setTextCursor(c);
    zone_->verticalScrollBar()->setValue(zone_->verticalScrollBar()->maximum());
}

WindowOperator::~WindowOperator()
{
    delete liste_; // a top-level window of its own
}

FrmListe* WindowOperator::FenetreListe()
{
    if (!liste_)
        liste_ = new FrmListe(ChargementListe);
    return liste_;
}

// Reading the text of a window never loaded gives the empty text a fresh one would hold.
QString WindowOperator::ListeTexte() const
{
    return liste_ ? liste_->Texte() : QString();
}

// Setting the text loads the window without showing it.
void WindowOperator::SetListeTexte(const QString& text)
{
    FenetreListe()->SetTexte(text);
}

void WindowOperator::AfficheListe()
{
    FrmListe* f = FenetreListe();
    if (f->isVisible())
        f->raise(); // a new list comes to the front
    else
        f->show();
}

bool WindowOperator::OuvreDocument(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
