#include "PlacementTestSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/host/HostCommands.h"
#include "platform/sdk/IGraphicFrameData.h"
#include "platform/sdk/IPlaceGun.h"

extern char** environ;

namespace testplace {

int RunProgram(const std::vector<std::string>& argv, const std::string& output)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveGhostscript() { return RunProgram({"gs", "--version"}) == 0; }

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Render(const std::string& postscript, const std::string& device, int dpi, const std::string& out)
{
    const std::string ps = out + ".ps";
    WriteFile(ps, postscript);
    return RunProgram({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=" + device, "-r" + std::to_string(dpi),
                "-o", out, ps}) == 0;
}

std::string PagePostScript(double w, double h, double rx, double ry, double rw, double rh)
{
    std::ostringstream ps;
    ps << "<< /PageSize [" << w << " " << h << "] >> setpagedevice\n"
       << "1 1 1 setrgbcolor 0 0 " << w << " " << h << " rectfill\n"
       << "0 0 0 setrgbcolor " << rx << " " << ry << " " << rw << " " << rh << " rectfill showpage\n";
    return ps.str();
}

void PlacementTest::SetUp()
{
    DocumentTest::SetUp();
    doc = NewDoc();
    page = host::PageUID(doc, 0);
    frame = NewGraphicFrame(PMRect(100, 100, 300, 220));
}

UID PlacementTest::NewGraphicFrame(const PMRect& bounds) { return host::CreateGraphicFrame(doc, page, bounds); }

ErrorCode PlacementTest::Import(const std::string& path, UID* item)
{
    *item = kInvalidUID;
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kImportFileCmdBoss));
    InterfacePtr<IImportFileCmdData> data(cmd, IID_IIMPORTFILECMDDATA);
    if (!cmd || !data)
        return kFailure;
    data->Set(doc.db, URIUtils::FileToURI(IDFile(path)), 0, 1, 0, 0);
    const ErrorCode err = CmdUtils::ProcessCommand(cmd);
    if (err == kSuccess && !cmd->GetItemList()->IsEmpty())
        *item = cmd->GetItemList()->At(0);
    return err;
}

ErrorCode PlacementTest::PlaceInto(UID target, const std::string& path, UID* placed)
{
    UID item = kInvalidUID;
    ErrorCode err = Import(path, &item);
    if (err != kSuccess)
        return err;
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kPlaceIntoFrameCmdBoss));
    InterfacePtr<IPlaceIntoFrameCmdData> data(cmd, IID_IPLACEINTOFRAMECMDDATA);
    if (!cmd || !data)
        return kFailure;
    data->Set(doc.db, target, item, 0);
    err = CmdUtils::ProcessCommand(cmd);
    if (placed)
        *placed = err == kSuccess ? cmd->GetItemList()->At(0) : kInvalidUID;
    return err;
}

PMRect PlacementTest::Bounds(UID uid) const
{
    InterfacePtr<IGeometry> g(doc.db, uid, IID_IGEOMETRY);
    return g ? g->GetBounds() : PMRect(-1, -1, -1, -1);
}

PMRect PlacementTest::InnerBounds(UID uid) const
{
    InterfacePtr<IGeometry> g(doc.db, uid, IID_IGEOMETRY);
    return g ? g->GetPathBoundingBox() : PMRect(-1, -1, -1, -1);
}

UID PlacementTest::Content(UID f) const
{
    InterfacePtr<IGraphicFrameData> data(doc.db, f, IID_IGRAPHICFRAMEDATA);
    return data ? data->GetContentUID() : kInvalidUID;
}

}  // namespace testplace
