// The script provider of the scripting plug-in: the class (kScriptProviderBoss)
// whose IScriptProvider serves the methods the plug-in publishes, and the
// publishing table that the plug-in hands the host. The methods themselves
// live in scripting/methods/.
#pragma once

struct ScriptPublishing;

const ScriptPublishing& GetScriptingPublishing();
