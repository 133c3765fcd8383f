/*
 * Lists the paths of the registered known folders: the shell's COM manager gives the ids, then
 * each id's folder gives its path. The ole32 functions are looked up once, on first use, and serve
 * both the listing and the freeing of shell buffers. Interfaces have to be released before COM is
 * uninitialized, so the listing holds them in an inner block. A folder without a path is skipped
 * and the rest are still listed.
 */
#include "update/known_folder_manager.h"

#include <windows.h>

#include <shlobj.h>
#include <shobjidl.h>

#include "base/text.h"

namespace {

// The COM calls come from ole32, which the program does not import: it is
// looked up here, from the system folder only. Should it be missing, the
// known-folder manager is not asked and SHGetKnownFolderPath's few buffers
// stay: the folders matter more.
struct Ole32 {
    using TaskMemFree = void(WINAPI*)(void*);
    using Initialize = HRESULT(WINAPI*)(void*, DWORD);
    using Uninitialize = void(WINAPI*)();
    using CreateInstance = HRESULT(WINAPI*)(REFCLSID, IUnknown*, DWORD, REFIID, void**);
    TaskMemFree task_mem_free = nullptr;
    Initialize initialize = nullptr;
    Uninitialize uninitialize = nullptr;
    CreateInstance create_instance = nullptr;
};

template <typename F>
F function_of(HMODULE module, const char* name) {
    // A missing module and a missing export both end as null, which the callers test before a
    // call.
    return module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

HMODULE library_in_system_folder(const char16_t* name) {
    wchar_t folder[MAX_PATH];
    UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    // On success n leaves out the terminating null; for a longer path it is the size needed, and
    // the buffer holds no path.
    if (n == 0 || n >= MAX_PATH) return nullptr;
    return LoadLibraryW(as_wchar(std::u16string(as_char16(folder, n)) + u"\\" + name));
}

const Ole32& ole32() {
    // The module is not freed, so these pointers stay valid while the program runs.
    static const Ole32 calls = [] {
        HMODULE module = library_in_system_folder(u"ole32.dll");
        return Ole32{function_of<Ole32::TaskMemFree>(module, "CoTaskMemFree"),
                     function_of<Ole32::Initialize>(module, "CoInitializeEx"),
                     function_of<Ole32::Uninitialize>(module, "CoUninitialize"),
                     function_of<Ole32::CreateInstance>(module, "CoCreateInstance")};
    }();
    return calls;
}

// Releases a COM interface when it goes.
template <typename T>
struct ComRef {
    T* p = nullptr;
    ComRef() = default;
    // A copy would release the same reference twice.
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (p) p->Release();
    }
};

} // namespace

std::vector<std::u16string> known_folder_manager_paths() {
    std::vector<std::u16string> out;
    const Ole32& com = ole32();
    if (!com.initialize || !com.uninitialize || !com.create_instance || !com.task_mem_free) return out;
    // A failure does not end the listing: a thread that has COM in another mode
    // (RPC_E_CHANGED_MODE) can still create the manager, but must not uninitialize it below.
    HRESULT initialized = com.initialize(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    {
        ComRef<IKnownFolderManager> manager;
        if (SUCCEEDED(com.create_instance(CLSID_KnownFolderManager, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_IKnownFolderManager, reinterpret_cast<void**>(&manager.p)))) {
            KNOWNFOLDERID* ids = nullptr;
            UINT count = 0;
            if (SUCCEEDED(manager.p->GetFolderIds(&ids, &count)) && ids) {
                for (UINT i = 0; i < count; ++i) {
                    ComRef<IKnownFolder> folder;
                    if (FAILED(manager.p->GetFolder(ids[i], &folder.p))) continue;
                    PWSTR path = nullptr;
                    // The flag gives the path even where the folder does not exist.
                    if (SUCCEEDED(folder.p->GetPath(KF_FLAG_DONT_VERIFY, &path)) && path)
                        out.emplace_back(as_char16(path, wcslen(path)));
                    free_task_memory(path);
                }
                free_task_memory(ids);
            }
        }
    }
    // S_FALSE too: this thread had COM already, and the call counts.
    if (SUCCEEDED(initialized)) com.uninitialize();
    return out;
}

void free_task_memory(void* memory) {
    if (memory && ole32().task_mem_free) ole32().task_mem_free(memory);
}
