/*
 * Opens, closes and flushes a device port entry over a QSerialPort. openLink splits the entry's
 * Parametres into a port number and line settings, has parseSerialSettings check the settings,
 * gets the device path from CheminPortSerie, then configures and opens the port. It answers "Ok"
 * or a text beginning "Err:C01-", and a bad number or bad settings end it before the port object
 * is touched. Every method works on the one serial_ object, whose open state is what isReady
 * reports.
 */
#include "station/core/SerialTransport.h"

#include "platform/settings/SettingsStore.h"
#include "station/core/TextHelpers.h"
#include "station/core/Traces.h"

#include <QSerialPort>
#include <QStringList>

namespace {

// ok stays false until the whole text has been accepted. A refused text can leave the other fields
// partly filled, so test ok before using them.
struct SerialSettings {
    bool ok = false;
    qint32 baud = 9600;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
};

// "9600,n,8,1": baud rate, parity, data bits, stop bits; missing fields keep the defaults.
SerialSettings parseSerialSettings(const QString& text)
{
    SerialSettings s;
    const QStringList parts = text.split(QLatin1Char(','));
    bool ok = true;
    // Only the baud rate may be left blank: "" and ",e" both keep 9600, whereas "9600,,8" is
    // refused because an empty parity matches no letter.
    if (!parts.value(0).trimmed().isEmpty()) {
        s.baud = parts.value(0).trimmed().toInt(&ok);
        if (!ok || s.baud <= 0)
            return s;
    }
    if (parts.size() > 1) {
        const QString p = parts[1].trimmed().toLower();
        if (p == QLatin1String("n")) s.parity = QSerialPort::NoParity;
        else if (p == QLatin1String("e")) s.parity = QSerialPort::EvenParity;
        else if (p == QLatin1String("o")) s.parity = QSerialPort::OddParity;
        else if (p == QLatin1String("m")) s.parity = QSerialPort::MarkParity;
        else if (p == QLatin1String("s")) s.parity = QSerialPort::SpaceParity;
        else return s;
    }
    if (parts.size() > 2) {
        const int d = parts[2].trimmed().toInt(&ok);
        if (!ok || d < 5 || d > 8)
            return s;
        // The cast relies on the QSerialPort enumerators having the bit count as their value
        // (Data7 is 7); the 5 to 8 check above keeps it valid.
        s.dataBits = static_cast<QSerialPort::DataBits>(d);
    }
    if (parts.size() > 3) {
        const QString st = parts[3].trimmed();
        if (st == QLatin1String("1")) s.stopBits = QSerialPort::OneStop;
        else if (st == QLatin1String("1.5")) s.stopBits = QSerialPort::OneAndHalfStop;
        else if (st == QLatin1String("2")) s.stopBits = QSerialPort::TwoStop;
        else return s;
    }
    // A fifth field refuses the text, even an empty one: "9600,n,8,1," splits into five parts.
    if (parts.size() > 4)
        return s;
    s.ok = true;
    return s;
}

} // namespace

// Creates the port object in the delegation so that the base class and serial_ receive the same
// pointer.
SerialTransport::SerialTransport(int port, Traces& traces) : SerialTransport(port, traces, new QSerialPort) {}

SerialTransport::SerialTransport(int port, Traces& traces, QSerialPort* serial)
    : PortTransport(port, traces, serial), serial_(serial)
{
    serial_->setObjectName(QStringLiteral("MSComm%1").arg(port));
}

bool SerialTransport::isReady() const
{
    return serial_->isOpen();
}

QString SerialTransport::CheminPortSerie(int numero)
{
    // Serial numbers start at 1 and ttyS devices at 0, so without a setting COM3 is /dev/ttyS2.
    return platform::SettingsStore::GetSetting(kApplicationReglages, QStringLiteral("PORTS"),
                                               QStringLiteral("COM%1").arg(numero),
                                               QStringLiteral("/dev/ttyS%1").arg(numero - 1));
}

QString SerialTransport::openLink(const DescPort& e)
{
    // Splits at the first colon: "3:9600,n,8,1" gives number "3" and settings "9600,n,8,1".
    // Without a colon the whole text is the number and the settings are empty, which parses as
    // 9600,n,8,1.
    const qsizetype colon = e.Parametres.indexOf(QLatin1Char(':'));
    const QString numberText = colon < 0 ? e.Parametres : e.Parametres.left(colon);
    const QString settingsText = colon < 0 ? QString() : e.Parametres.mid(colon + 1);
    // Written before any check, so a refused entry is traced too. The number shown is port_, the
    // station's own port, not the serial number held in Parametres.
    message(Traces::Horodatage(false) + QStringLiteral(" ouvre COM(") + QString::number(port_) +
            QStringLiteral(") ") + e.Parametres + QLatin1Char(' ') + e.Libelle);
    bool numberOk = false;
    const int numero = numberText.trimmed().toInt(&numberOk);
    if (!numberOk || numero <= 0)
        return QStringLiteral("Err:C01-") + QStringLiteral("Le port COM") + numberText + QLatin1Char(' ') +
               QStringLiteral("est Inconnu");
    const SerialSettings st = parseSerialSettings(settingsText);
    if (!st.ok)
        return QStringLiteral("Err:C01-parametres incorrects (%1) sur COM%2").arg(settingsText, TexteEntier(numero));

    serial_->setPortName(CheminPortSerie(numero));
    serial_->setBaudRate(st.baud);
    serial_->setParity(st.parity);
    serial_->setDataBits(st.dataBits);
    serial_->setStopBits(st.stopBits);
    serial_->setFlowControl(QSerialPort::NoFlowControl);
    if (!serial_->open(QIODevice::ReadWrite)) {
        // Code and text are read before clearError, which resets the port's error state.
        const QSerialPort::SerialPortError err = serial_->error();
        const QString why = serial_->errorString();
        serial_->clearError();
        if (err == QSerialPort::PermissionError)
            return QStringLiteral("Err:C01-Le port COM%1 est deja utilise").arg(numero);
        if (err == QSerialPort::DeviceNotFoundError)
            return QStringLiteral("Err:C01-Le port COM%1 est Inconnu").arg(numero);
        return QStringLiteral("Err:C01-") + why +
               QStringLiteral("  (erreur n°%1) sur COM%2")
                   .arg(TexteEntier(static_cast<int>(err)), TexteEntier(numero));
    }
    return QStringLiteral("Ok");
}

void SerialTransport::closeLink(const DescPort& e)
{
    // Closing a link that is not open does nothing and leaves no trace, so repeated calls are
    // harmless.
    if (!serial_->isOpen())
        return;
    message(Traces::Horodatage(false) + QStringLiteral(" ferme COM(") + QString::number(port_) +
            QStringLiteral(") ") + e.Libelle);
    serial_->close();
}

void SerialTransport::pushWrites()
{
    // flush hands over what the device accepts without blocking; returning does not mean that
    // every byte has gone out.
    serial_->flush();
}
