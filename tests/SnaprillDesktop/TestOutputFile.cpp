#include "SnaprillProcessFixture.h"

#include <QDir>

// Apart from the process fixture, which the benchmarks share and which write no pictures.
QString testOutputFile(const QString& name)
{
    const QString folder = QStringLiteral(TOVREN_TEST_OUTPUT);
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}
