// SPDX-License-Identifier: MIT
#include "ui/start/FurtherProjects.h"

#include "platform/MessageSink.h"
#include "ui/window/WindowTexts.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

namespace mantelix {

void OpenFurtherProjects(const std::vector<std::string>& projects, const std::string& program, MessageSink& messages) {
    for (const std::string& project : projects) {
        // "--": a project may be called "-x.mtx".
        const QStringList arguments{QStringLiteral("--"), QFile::decodeName(QByteArray::fromStdString(project))};
        if (!QProcess::startDetached(QFile::decodeName(QByteArray::fromStdString(program)), arguments))
            messages.error(texts::NoWindowForProject(project));
    }
}

} // namespace mantelix
