/*
 * Moves bytes between callers and one QIODevice, leaving the opening, closing, readiness test and
 * flushing to subclasses. Reads draw on two stores in order: bytes handed back by a caller, then
 * the device's own buffer. Opening a link that is down and closing both empty the first store.
 */
#include "station/core/PortTransport.h"

#include "station/core/Traces.h"

#include <QIODevice>

PortTransport::PortTransport(int port, Traces& traces, QIODevice* device)
    : port_(port), traces_(traces), device_(device)
{
    // The Qt parent deletes its children, so the device must have no other owner.
    device_->setParent(this);
    connect(device_, &QIODevice::readyRead, this, &PortTransport::bytesArrived);
}

QString PortTransport::open(const DescPort& entry)
{
    if (isReady())
        return QStringLiteral("Ok");
    givenBack_.clear();
    return openLink(entry);
}

void PortTransport::close(const DescPort& entry)
{
    givenBack_.clear();
    closeLink(entry);
}

qint64 PortTransport::bytesWaiting() const
{
    return givenBack_.size() + device_->bytesAvailable();
}

QByteArray PortTransport::takeAll()
{
    QByteArray bytes = std::move(givenBack_);
    givenBack_.clear();
    // A socket that the peer has closed still holds what arrived before.
    if (device_->bytesAvailable() > 0)
        bytes += device_->readAll();
    return bytes;
}

void PortTransport::giveBack(const QByteArray& bytes)
{
    givenBack_.prepend(bytes);
}

void PortTransport::write(const QByteArray& bytes)
{
    if (!isReady())
        return;
    device_->write(bytes);
    pushWrites();
}

bool PortTransport::waitForBytes(int ms)
{
    // Bytes already held make the result true even when the wait itself times out.
    const bool arrived = isReady() && waitOnDevice(ms);
    return arrived || bytesWaiting() > 0;
}

bool PortTransport::waitOnDevice(int ms)
{
    return device_->waitForReadyRead(ms);
}

void PortTransport::message(const QString& text)
{
    traces_.AfficheMessage(text, QString());
}
