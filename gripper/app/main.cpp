// Grevon_Gripper: the gripper control program.
#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Grevon_Gripper"));
    return 0;
}
