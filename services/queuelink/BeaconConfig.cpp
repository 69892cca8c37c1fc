// The job-queue settings file and connection file (see BeaconConfig.h).
#include "services/queuelink/BeaconConfig.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <tinyxml.h>

#include "common/BaseFolder.h"
#include "common/FileLayer.h"
#include "common/SettingsFile.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/PMString.h"
#include "services/queuelink/BeaconIDs.h"

namespace {

// Keeps the job-queue settings in one process-wide BeaconConfig and moves them to and from an XML
// file. ReadBeaconConfig checks the file's signature and version, then lets ReadFields fill the
// shared object; a file it does not accept is replaced with defaults through
// SetBeaconConfigDefaults and WriteBeaconConfig. Reader and writer share no table of names, so an
// element changed in one must be changed in the other. ReadBeaconConnectFile is separate: it
// parses a plain text file into the caller's objects.
constexpr size_t kTextRoom = 1023;   // bytes of a text field
constexpr size_t kWordRoom = 511;    // a connection-file key or value
constexpr size_t kLineRoom = 1023;
// A file is accepted only with exactly this number. Changing it sends existing files down the
// replacement path, where a copy is kept and the defaults are written.
constexpr int32 kVersion = 114;

BeaconConfig gConfig;

// Cut to the room at a character boundary of the UTF-8 text.
std::string Clipped(const char* text, size_t room)
{
    std::string s(text ? text : "");
    if (s.size() <= room)
        return s;
    size_t n = room;
    // s[n] is the first byte cut off. While it is a UTF-8 continuation byte, the cut moves back to
    // the start of that character: with room 3, "abé" (4 bytes) has a continuation byte at 3 and a
    // lead byte at 2, so "ab" remains.
    while (n > 0 && (uint8(s[n]) & 0xC0) == 0x80)
        --n;
    return s.substr(0, n);
}

int32 LeadingNumber(const char* text)
{
    // Stops at the first character that is no digit: "15 s" gives 15, and "abc" gives 0.
    return text ? int32(std::strtol(text, nullptr, 10)) : 0;
}

bool EqualNoCase(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(uint8(a[i])) != std::tolower(uint8(b[i])))
            return false;
    return true;
}

// The element at a path of names below the root; null when one is missing.
const TiXmlElement* At(const TiXmlElement* root, std::initializer_list<const char*> names)
{
    const TiXmlElement* e = root;
    for (const char* n : names) {
        if (!e)
            return nullptr;
        e = e->FirstChildElement(n);
    }
    return e;
}

// A missing element and an empty one both give null, so the Read helpers below leave the field as
// it was in either case.
const char* TextAt(const TiXmlElement* root, std::initializer_list<const char*> names)
{
    const TiXmlElement* e = At(root, names);
    const char* t = e ? e->GetText() : nullptr;
    return t && *t ? t : nullptr;
}

void ReadText(const TiXmlElement* root, std::initializer_list<const char*> names, std::string* field)
{
    if (const char* t = TextAt(root, names))
        *field = Clipped(t, kTextRoom);
}
void ReadInt(const TiXmlElement* root, std::initializer_list<const char*> names, int32* field)
{
    if (const char* t = TextAt(root, names))
        *field = LeadingNumber(t);
}
// Text other than "TRUE" in any letter case, such as "yes" or "1", sets the field to false.
void ReadBool(const TiXmlElement* root, std::initializer_list<const char*> names, bool* field)
{
    if (const char* t = TextAt(root, names))
        *field = EqualNoCase(t, "TRUE");
}

// Works on top of the current gConfig: a field whose element is missing or empty keeps its present
// value. The communication methods are rebuilt from nothing, but mappings are added to those
// already in memory. Call ResetBeaconConfig first if earlier values must not show through.
void ReadFields(const TiXmlElement* root)
{
    BeaconConfig& c = gConfig;
    ReadText(root, {"signature"}, &c.signature);
    ReadInt(root, {"version"}, &c.version);
    ReadBool(root, {"engine", "autoStart"}, &c.engineAutoStart);
    ReadInt(root, {"engine", "tickInterval"}, &c.engineTickInterval);
    ReadInt(root, {"engine", "tickCount"}, &c.engineTickCount);
    ReadText(root, {"engine", "engineName"}, &c.engineName);
    c.communicationMethods.clear();
    if (const TiXmlElement* list = At(root, {"engine", "communicationMethods"}))
        for (const TiXmlNode* n = list->FirstChild(); n; n = n->NextSibling()) {
            const TiXmlElement* e = n->ToElement();
            const char* t = e ? e->GetText() : nullptr;
            // The list ends at the first child that is not an element with text; a comment between
            // entries counts as such a child.
            if (!t || !*t)
                break;
            c.communicationMethods.push_back(Clipped(t, kTextRoom));
        }
    ReadText(root, {"engine", "instancePort"}, &c.engineInstancePort);
    ReadText(root, {"engine", "hotFolder"}, &c.hotFolder);
    ReadText(root, {"engine", "corvaneVersion"}, &c.corvaneVersion);
    ReadText(root, {"engine", "type"}, &c.type);
    ReadText(root, {"engine", "soapScriptPath"}, &c.soapScriptPath);
    ReadText(root, {"queue", "instanceHost"}, &c.instanceHost);
    ReadText(root, {"queue", "instancePort"}, &c.queueInstancePort);
    ReadText(root, {"queue", "heartbeatPath"}, &c.heartbeatPath);
    ReadText(root, {"queue", "enqueueJobPath"}, &c.enqueueJobPath);
    ReadText(root, {"queue", "baseFolderPath"}, &c.baseFolderPath);
    ReadBool(root, {"folderWatcher", "autoStart"}, &c.watcherAutoStart);
    ReadInt(root, {"folderWatcher", "tickInterval"}, &c.watcherTickInterval);
    ReadInt(root, {"folderWatcher", "tickCount"}, &c.watcherTickCount);
    if (const TiXmlElement* maps = At(root, {"folderWatcher", "mappings"}))
        for (const TiXmlNode* n = maps->FirstChild(); n; n = n->NextSibling()) {
            const TiXmlElement* e = n->ToElement();
            if (!e)
                break;
            // The attributes are taken by position, not by name: ext="json" script="Launcher.jsx"
            // maps json to Launcher.jsx, and the reverse order would swap key and value.
            // WriteBeaconConfig therefore sets ext first.
            const TiXmlAttribute* first = e->FirstAttribute();
            const TiXmlAttribute* last = e->LastAttribute();
            if (!first || !last)
                continue;
            // The first mapping of an extension wins.
            c.mappings.emplace(Clipped(first->Value(), kTextRoom), Clipped(last->Value(), kTextRoom));
        }
    ReadBool(root, {"folderWatcher", "deleteFiles"}, &c.deleteFiles);
}

TiXmlElement* Add(TiXmlNode* parent, const char* name)
{
    // LinkEndChild hands the new node to its parent, which deletes it; callers may use the pointer
    // while the document lives but must not free it.
    return parent->LinkEndChild(new TiXmlElement(name))->ToElement();
}
// An empty text still writes its element, which TextAt later reports like a missing one.
void AddText(TiXmlNode* parent, const char* name, const std::string& text)
{
    TiXmlElement* e = Add(parent, name);
    if (!text.empty())
        e->LinkEndChild(new TiXmlText(text.c_str()));
}
void AddInt(TiXmlNode* parent, const char* name, int32 value) { AddText(parent, name, std::to_string(value)); }
void AddBool(TiXmlNode* parent, const char* name, bool value) { AddText(parent, name, value ? "TRUE" : "FALSE"); }

}  // namespace

BeaconConfig& Beacon() { return gConfig; }
// Assigns in place, so references obtained from Beacon() stay valid and see the reset values.
void ResetBeaconConfig() { gConfig = BeaconConfig{}; }

// Asking for the path also creates the base folder and then Config inside it, in that order. The
// settings file itself is not created.
std::string BeaconConfigPath()
{
    IDFile folder;
    GetBaseFolder(&folder);
    FileUtils::CreateFolderIfNeeded(folder, true);
    FileUtils::AppendPath(&folder, PMString("Config"));
    FileUtils::CreateFolderIfNeeded(folder, true);
    FileUtils::AppendPath(&folder, PMString("ZPX Beacon.prf"));
    return folder.GetPath();
}

void EnsureBeaconConfigFolder() { BeaconConfigPath(); }

// Resets the settings but carries the mappings over. The json default is added with emplace, so a
// json mapping already in memory keeps its script.
void SetBeaconConfigDefaults()
{
    BeaconConfig& c = gConfig;
    std::map<std::string, std::string> kept;
    kept.swap(c.mappings);
    c = BeaconConfig{};
    c.mappings.swap(kept);
    c.signature = "Beacon";
    c.version = kVersion;
    c.engineTickInterval = 15000;
    c.engineTickCount = 1;
    c.engineName = "Ostrevan";
    c.communicationMethods = {"hotFolder"};
    c.hotFolder = "HotFolders/Ostrevan";
    c.corvaneVersion = "12.3.4";
    c.soapScriptPath = "C:\\blah\\where\\script.jsx";
    c.heartbeatPath = "API/Heartbeat";
    c.enqueueJobPath = "API/Job";
    c.baseFolderPath = "/Volumes/JobQueue/";
    c.watcherTickInterval = 15;
    c.mappings.emplace("json", "Launcher.jsx");
}

int16 ReadBeaconConfig()
{
    const std::string path = BeaconConfigPath();
    // Only a regular file is read: the XML reader takes a folder's size for
    // its length and a FIFO would never end.
    std::error_code ec;
    // The error_code form does not throw. A missing file passes the check below and goes on to
    // LoadFile, which fails for it.
    const std::filesystem::file_status entry = std::filesystem::status(path, ec);
    if (!ec && std::filesystem::exists(entry) && !std::filesystem::is_regular_file(entry)) {
        PMString warning(beacon_keys::kPrefsNotAFile);
        warning.Translate();
        CAlert::WarningAlert(warning);
        SetBeaconConfigDefaults();
        return WriteBeaconConfig();
    }
    TiXmlDocument doc(path.c_str());
    if (doc.LoadFile()) {
        const TiXmlElement* root = doc.RootElement();
        if (root && std::strcmp(root->Value(), "configuration") == 0) {
            // Both values are checked before ReadFields touches gConfig, so a rejected file leaves
            // none of its settings behind.
            const char* signature = TextAt(root, {"signature"});
            const char* version = TextAt(root, {"version"});
            if (signature && version && std::strcmp(signature, "Beacon") == 0 && LeadingNumber(version) == kVersion) {
                ReadFields(root);
                return 0;
            }
        }
        // Reached when the XML loads but root, signature or version does not match. A file that
        // cannot be loaded goes on without this alert.
        PMString warning(beacon_keys::kPrefsReset);
        warning.Translate();
        CAlert::WarningAlert(warning);
    }
    // The hot folder, the queue server and the mappings of a file that is
    // not taken are kept in a copy before the defaults replace it; an empty
    // file is as damaged as a cut one. Only a missing file is no news.
    if (FileExists(path.c_str()))
        KeepReplacedSettingsFile(path.c_str());
    // gConfig holds the defaults even if saving them fails; the caller then gets -1.
    SetBeaconConfigDefaults();
    return WriteBeaconConfig();
}

// Builds the whole document from gConfig and saves it in one call, giving 0 or -1. Element names
// and nesting have to match the paths in ReadFields; the order of the elements is free, that of
// the attributes of a map is not.
int16 WriteBeaconConfig()
{
    const BeaconConfig& c = gConfig;
    TiXmlDocument doc;
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    TiXmlElement* root = Add(&doc, "configuration");
    root->LinkEndChild(new TiXmlComment(" configuration for Beacon plug-in "));
    AddText(root, "signature", c.signature);
    AddInt(root, "version", c.version);
    TiXmlElement* engine = Add(root, "engine");
    AddBool(engine, "autoStart", c.engineAutoStart);
    AddInt(engine, "tickInterval", c.engineTickInterval);
    AddInt(engine, "tickCount", c.engineTickCount);
    AddText(engine, "engineName", c.engineName);
    TiXmlElement* methods = Add(engine, "communicationMethods");
    for (const std::string& m : c.communicationMethods)
        AddText(methods, "communicationMethod", m);
    AddText(engine, "instancePort", c.engineInstancePort);
    AddText(engine, "hotFolder", c.hotFolder);
    AddText(engine, "corvaneVersion", c.corvaneVersion);
    AddText(engine, "type", c.type);
    AddText(engine, "soapScriptPath", c.soapScriptPath);
    TiXmlElement* queue = Add(root, "queue");
    AddText(queue, "instanceHost", c.instanceHost);
    AddText(queue, "instancePort", c.queueInstancePort);
    AddText(queue, "heartbeatPath", c.heartbeatPath);
    AddText(queue, "enqueueJobPath", c.enqueueJobPath);
    AddText(queue, "baseFolderPath", c.baseFolderPath);
    TiXmlElement* watcher = Add(root, "folderWatcher");
    AddBool(watcher, "autoStart", c.watcherAutoStart);
    AddInt(watcher, "tickInterval", c.watcherTickInterval);
    AddInt(watcher, "tickCount", c.watcherTickCount);
    TiXmlElement* maps = Add(watcher, "mappings");
    for (const auto& [ext, script] : c.mappings) {
        TiXmlElement* m = Add(maps, "map");
        m->SetAttribute("ext", ext.c_str());
        m->SetAttribute("script", script.c_str());
    }
    AddBool(watcher, "deleteFiles", c.deleteFiles);
    return doc.SaveFile(BeaconConfigPath().c_str()) ? 0 : -1;
}

// Returns 1 when the file cannot be opened, leaving both arguments as they were, and 0 otherwise,
// even if no line was usable. connection must not be null; url may be. Settings that the file does
// not name keep the caller's values, so defaults belong in the objects before the call.
int32 ReadBeaconConnectFile(BeaconConnection* connection, std::string* url)
{
    IDFile file;
    GetPlugInsMakerFolder(&file);
    FileUtils::AppendPath(&file, PMString("zpxrelayconnect.txt"));
    std::ifstream in(file.GetPath());
    if (!in)
        return 1;
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > kLineRoom)
            line.resize(kLineRoom);
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string key, value;
        // A line needs two words: "port 8080" sets the port, "port" alone is skipped, and words
        // after the second are ignored. Since a carriage return counts as white space, Windows
        // line ends do no harm.
        if (!(words >> key >> value))
            continue;
        key = key.substr(0, kWordRoom);
        value = value.substr(0, kWordRoom);
        const bool yes = EqualNoCase(value, "yes") || EqualNoCase(value, "on") || EqualNoCase(value, "true");
        if (EqualNoCase(key, "url")) {
            // A scheme given here is kept: an https address never becomes http.
            if (url)
                *url = value;
        } else if (EqualNoCase(key, "port")) {
            // A repeated port or url line overrides the earlier one. A value that does not start
            // with a number gives port 0.
            connection->port = uint16(std::strtoul(value.c_str(), nullptr, 10));
        } else if (EqualNoCase(key, "verbose")) {
            // The two switches can be turned on but not off here: "verbose no" leaves the caller's
            // value, and so does a "no" after an earlier "yes".
            if (yes)
                connection->verbose = true;
        } else if (EqualNoCase(key, "secure")) {
            if (yes)
                connection->secure = true;
        }
    }
    return 0;
}
