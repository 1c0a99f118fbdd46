/*
 * Shows a list as editable text and prints it under the window's caption. The control holds lines
 * ended by LF while callers see CR LF, so SetTexte and Texte convert between the two and keep a CR
 * LF copy. That copy is renewed by each SetTexte, marked stale by an operator's edit and rebuilt
 * by the next Texte. Printing starts from Texte too, so it includes those edits; it cuts the text
 * into lines and breaks pages by line height.
 */
#include "station/ui/FrmListe.h"

#include "station/core/Evenements.h"

#include <QFrame>
#include <QIcon>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QTextCursor>

namespace {

// Smallest window, and the band under the text that holds the buttons.
constexpr int kLargeurMin = FrmListe::Pixels(7800);
constexpr int kHauteurMin = FrmListe::Pixels(5000);
constexpr int kMargeDroite = FrmListe::Pixels(100);
constexpr int kBandeBas = FrmListe::Pixels(1100);

// The style hint lets Qt pick another typewriter face where Courier is not installed, so columns
// still line up.
QFont PoliceFixe(qreal points)
{
    QFont f(QStringLiteral("Courier"));
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPointSizeF(points);
    return f;
}

QString VersControle(const QString& texte)
{
    QString t = texte;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t;
}

// Expects bare LF line ends: a CR LF passed in would come out as CR CR LF, which is why SetTexte
// runs VersControle first.
QString VersStation(const QString& texte)
{
    QString t = texte;
    t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return t;
}

} // namespace

FrmListe::FrmListe(const std::function<void(QWidget*)>& chargement, QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FrmListe"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Liste"));
    setMinimumSize(kLargeurMin, kHauteurMin);

    text1_ = new QPlainTextEdit(this);
    text1_->setObjectName(QStringLiteral("Text1"));
    text1_->setGeometry(0, 0, Pixels(11055), Pixels(5535));
    text1_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text1_->setFont(PoliceFixe(9.75));
    text1_->setStyleSheet(QStringLiteral("QPlainTextEdit { background-color: rgb(255, 255, 192); }"));
    // Typing marks the CR LF copy stale. SetTexte raises ecritureEnCours_ around its own writes
    // because it stores the copy itself.
    connect(text1_, &QPlainTextEdit::textChanged, this, [this] {
        if (!ecritureEnCours_)
            texteAJour_ = false;
    });

    frame1_ = new QFrame(this);
    frame1_->setObjectName(QStringLiteral("Frame1"));
    frame1_->setFrameShape(QFrame::StyledPanel);
    frame1_->setGeometry(0, Pixels(5520), Pixels(11055), Pixels(615));

    btImprimer_ = new QPushButton(frame1_);
    btImprimer_->setObjectName(QStringLiteral("BtImprimer"));
    btImprimer_->setIcon(QIcon::fromTheme(QStringLiteral("document-print"),
                                          style()->standardIcon(QStyle::SP_FileDialogDetailedView)));
    btImprimer_->setToolTip(QStringLiteral("Imprime cette liste"));
    btImprimer_->setGeometry(Pixels(120), Pixels(140), Pixels(735), Pixels(360));
    connect(btImprimer_, &QPushButton::clicked, this, &FrmListe::BtImprimer_Click);

    btFermer_ = new QPushButton(QStringLiteral("Fermer cette liste"), frame1_);
    btFermer_->setObjectName(QStringLiteral("Bt_Fermer"));
    btFermer_->setStyleSheet(QStringLiteral("QPushButton { background-color: rgb(255, 192, 128); }"));
    btFermer_->setGeometry(Pixels(1200), Pixels(140), Pixels(9495), Pixels(360));
    connect(btFermer_, &QPushButton::clicked, this, &QWidget::close);

    resize(Pixels(11040), Pixels(6090));
    if (chargement)
        chargement(this);
}

QString FrmListe::Texte() const
{
    if (!texteAJour_) {
        texte_ = VersStation(text1_->toPlainText());
        texteAJour_ = true;
    }
    return texte_;
}

void FrmListe::SetTexte(const QString& texte)
{
    // Texte() brings in the operator's edits, so the comparison below is with what the window
    // really shows.
    const QString courant = Texte();
    ecritureEnCours_ = true;
    if (!courant.isEmpty() && texte.startsWith(courant)) {
        // With "A\r\n" shown and "A\r\nB\r\n" given, courant.size() is 3 and just "B\n" is
        // inserted. This cursor belongs to the document, not to the control, so a selection made
        // by the operator is not overwritten.
        QTextCursor c(text1_->document());
        c.movePosition(QTextCursor::End);
        c.insertText(VersControle(texte.mid(courant.size())));
    } else {
        text1_->setPlainText(VersControle(texte));
    }
    ecritureEnCours_ = false;
    // Through LF and back, so that a bare LF in texte is stored as CR LF, as Texte() would rebuild
    // it from the control.
    texte_ = VersStation(VersControle(texte));
    texteAJour_ = true;
}

QStringList FrmListe::LignesAImprimer(const QString& texte)
{
    QStringList lignes;
    QString ligne;
    for (const QChar c : texte) {
        if (c == QLatin1Char('\n')) {
            lignes << ligne;
            ligne.clear();
        } else if (c != QLatin1Char('\r')) {
            ligne += c;
        }
    }
    // "A\r\n\r\nB" gives A, an empty line and B. After a final line feed ligne is empty and no
    // extra line is added.
    if (!ligne.isEmpty())
        lignes << ligne;
    return lignes;
}

bool FrmListe::Imprime(QPrinter& printer)
{
    QPainter p;
    if (!p.begin(&printer))
        return false;
    const int hauteurPage = p.viewport().height();
    int y = 0;
    const auto imprimeLigne = [&](const QString& ligne) {
        // Measured for each line because the caption and the list use different fonts.
        const int hauteur = p.fontMetrics().lineSpacing();
        // Without y > 0, a line taller than the page would eject an empty page before being drawn.
        if (y + hauteur > hauteurPage && y > 0) {
            printer.newPage();
            y = 0;
        }
        p.drawText(0, y + p.fontMetrics().ascent(), ligne);
        y += hauteur;
    };

    QFont titre = p.font();
    titre.setBold(true);
    titre.setPointSize(12);
    p.setFont(titre);
    imprimeLigne(windowTitle());
    imprimeLigne(QString());
    // The lists are columns of fixed-width fields: a fixed-pitch face keeps them aligned.
    p.setFont(PoliceFixe(8));
    for (const QString& ligne : LignesAImprimer(Texte()))
        imprimeLigne(ligne);
    // An empty list still sends its caption: the operator asked for a print.
    return p.end();
}

void FrmListe::BtImprimer_Click()
{
    QPrinter printer;
    if (Evenements::FinDemandee())
        return;
    QPrintDialog dialogue(&printer, this);
    // Declared after dialogue, so it is destroyed first and its callback never refers to a
    // dialogue that is gone.
    const Evenements::Boucle attente([&dialogue] { dialogue.reject(); });
    if (dialogue.exec() == QDialog::Accepted)
        Imprime(printer);
}

void FrmListe::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A minimized window has no useful size, so the last layout is kept. Otherwise at least 333 -
    // 73 = 260 pixels of height remain for the text.
    if (isMinimized())
        return;
    // The minimum size is kept by the window itself; the text fills all but the bottom band.
    text1_->setGeometry(0, 0, width() - kMargeDroite, height() - kBandeBas);
    frame1_->move(0, height() - kBandeBas);
}
