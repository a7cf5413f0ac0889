#pragma once
// The binary face of Valve's Steamworks library as tarnwick-steam uses it:
// the types of the flat C calls it resolves by name and the records those
// calls and the manual callback dispatch hand over. Declared here from
// Steamworks' public documentation (the ISteamUGC, ISteamUser, ISteamApps
// and steam_api pages); only what the helper uses. Member names are those of
// the documentation, so that each can be looked up there.
//
// Valve packs these records to 8 bytes on Windows and to 4 on Linux and
// macOS. The two differ wherever a 64-bit member follows a 32-bit one: the
// Workshop id of a download or subscription result moves by 4 bytes, and so
// does everything in a details record after its description.
#include <cstddef>
#include <cstdint>

namespace vestrel_steam::steamworks {

using HSteamPipe = std::int32_t;
using HSteamUser = std::int32_t;
using SteamAPICall_t = std::uint64_t;
using UGCQueryHandle_t = std::uint64_t;
using UGCHandle_t = std::uint64_t;
using PublishedFileId_t = std::uint64_t;
using AppId_t = std::uint32_t;
// Steam's enumerations are passed as C enums, which are int-sized.
using EResult = std::int32_t;
using ESteamAPIInitResult = std::int32_t;

// SteamErrMsg: the buffer SteamAPI_InitFlat writes its message into.
inline constexpr std::size_t kErrMsgSize = 1024;

// Text limits of a details record (k_cch… constants, each with room for the NUL).
inline constexpr std::size_t kTitleMax = 129;
inline constexpr std::size_t kDescriptionMax = 8000;
inline constexpr std::size_t kTagListMax = 1025;
inline constexpr std::size_t kFilenameMax = 260;
inline constexpr std::size_t kUrlMax = 256;

// Callback ids (k_iCallback) of the records below.
inline constexpr int kSteamAPICallCompleted = 703;
inline constexpr int kRemoteStorageSubscribePublishedFileResult = 1313;
inline constexpr int kRemoteStorageUnsubscribePublishedFileResult = 1315;
inline constexpr int kSteamUGCQueryCompleted = 3401;
inline constexpr int kDownloadItemResult = 3406;

#if defined(_WIN32)
#pragma pack(push, 8)
#else
#pragma pack(push, 4)
#endif

// One message of the manual dispatch; m_pubParam points at the callback's
// record and stays valid until SteamAPI_ManualDispatch_FreeLastCallback.
struct CallbackMsg_t {
  HSteamUser m_hSteamUser;
  std::int32_t m_iCallback;
  std::uint8_t* m_pubParam;
  std::int32_t m_cubParam;
};

// 703: an asynchronous call has completed; its result is fetched with
// SteamAPI_ManualDispatch_GetAPICallResult.
struct SteamAPICallCompleted_t {
  SteamAPICall_t m_hAsyncCall;
  std::int32_t m_iCallback;
  std::uint32_t m_cubParam;
};

// 1313: the result of ISteamUGC::SubscribeItem.
struct RemoteStorageSubscribePublishedFileResult_t {
  EResult m_eResult;
  PublishedFileId_t m_nPublishedFileId;
};

// 1315: the result of ISteamUGC::UnsubscribeItem.
struct RemoteStorageUnsubscribePublishedFileResult_t {
  EResult m_eResult;
  PublishedFileId_t m_nPublishedFileId;
};

// 3401: the result of ISteamUGC::SendQueryUGCRequest.
struct SteamUGCQueryCompleted_t {
  UGCQueryHandle_t m_handle;
  EResult m_eResult;
  std::uint32_t m_unNumResultsReturned;
  std::uint32_t m_unTotalMatchingResults;
  bool m_bCachedData;
  char m_rgchNextCursor[kUrlMax];
};

// 3406: one download attempt of ISteamUGC::DownloadItem has ended, for
// whichever app asked.
struct DownloadItemResult_t {
  AppId_t m_unAppID;
  PublishedFileId_t m_nPublishedFileId;
  EResult m_eResult;
};

// One result of a details query, filled by ISteamUGC::GetQueryUGCResult.
struct SteamUGCDetails_t {
  PublishedFileId_t m_nPublishedFileId;
  EResult m_eResult;
  std::int32_t m_eFileType;
  AppId_t m_nCreatorAppID;
  AppId_t m_nConsumerAppID;
  char m_rgchTitle[kTitleMax];
  char m_rgchDescription[kDescriptionMax];
  std::uint64_t m_ulSteamIDOwner;
  std::uint32_t m_rtimeCreated;
  std::uint32_t m_rtimeUpdated;
  std::uint32_t m_rtimeAddedToUserList;
  std::int32_t m_eVisibility;
  bool m_bBanned;
  bool m_bAcceptedForUse;
  bool m_bTagsTruncated;
  char m_rgchTags[kTagListMax];
  UGCHandle_t m_hFile;
  UGCHandle_t m_hPreviewFile;
  char m_pchFileName[kFilenameMax];
  std::int32_t m_nFileSize;
  std::int32_t m_nPreviewFileSize;
  char m_rgchURL[kUrlMax];
  std::uint32_t m_unVotesUp;
  std::uint32_t m_unVotesDown;
  float m_flScore;
  std::uint32_t m_unNumChildren;
  std::uint64_t m_ulTotalFilesSize;
};

#pragma pack(pop)

static_assert(offsetof(SteamAPICallCompleted_t, m_iCallback) == 8);
static_assert(offsetof(SteamAPICallCompleted_t, m_cubParam) == 12);
static_assert(sizeof(SteamAPICallCompleted_t) == 16);
static_assert(offsetof(SteamUGCQueryCompleted_t, m_eResult) == 8);
static_assert(offsetof(SteamUGCQueryCompleted_t, m_unNumResultsReturned) == 12);
static_assert(offsetof(SteamUGCQueryCompleted_t, m_bCachedData) == 20);
static_assert(sizeof(SteamUGCQueryCompleted_t) == 280);
static_assert(offsetof(SteamUGCDetails_t, m_eResult) == 8);
static_assert(offsetof(SteamUGCDetails_t, m_rgchTitle) == 24);
static_assert(offsetof(CallbackMsg_t, m_pubParam) == 8);
static_assert(offsetof(CallbackMsg_t, m_cubParam) == 16);

#if defined(_WIN32)
static_assert(offsetof(RemoteStorageSubscribePublishedFileResult_t, m_nPublishedFileId) == 8);
static_assert(sizeof(RemoteStorageSubscribePublishedFileResult_t) == 16);
static_assert(offsetof(DownloadItemResult_t, m_nPublishedFileId) == 8);
static_assert(offsetof(DownloadItemResult_t, m_eResult) == 16);
static_assert(sizeof(DownloadItemResult_t) == 24);
static_assert(offsetof(SteamUGCDetails_t, m_rtimeUpdated) == 8172);
#else
static_assert(sizeof(CallbackMsg_t) == 20);
static_assert(offsetof(RemoteStorageSubscribePublishedFileResult_t, m_nPublishedFileId) == 4);
static_assert(sizeof(RemoteStorageSubscribePublishedFileResult_t) == 12);
static_assert(offsetof(RemoteStorageUnsubscribePublishedFileResult_t, m_nPublishedFileId) == 4);
static_assert(sizeof(RemoteStorageUnsubscribePublishedFileResult_t) == 12);
static_assert(offsetof(DownloadItemResult_t, m_nPublishedFileId) == 4);
static_assert(offsetof(DownloadItemResult_t, m_eResult) == 12);
static_assert(sizeof(DownloadItemResult_t) == 16);
static_assert(offsetof(SteamUGCDetails_t, m_rgchDescription) == 153);
static_assert(offsetof(SteamUGCDetails_t, m_ulSteamIDOwner) == 8156);
static_assert(offsetof(SteamUGCDetails_t, m_rtimeUpdated) == 8168);
static_assert(offsetof(SteamUGCDetails_t, m_rgchTags) == 8183);
static_assert(offsetof(SteamUGCDetails_t, m_hFile) == 9208);
static_assert(offsetof(SteamUGCDetails_t, m_ulTotalFilesSize) == 9764);
static_assert(sizeof(SteamUGCDetails_t) == 9772);
#endif

// The flat calls, by the names the library exports. Interfaces are opaque.
struct ISteamUser;
struct ISteamApps;
struct ISteamUGC;

extern "C" {
using SteamAPI_InitFlat_fn = ESteamAPIInitResult (*)(char* pOutErrMsg);
using SteamAPI_Shutdown_fn = void (*)();
using SteamAPI_IsSteamRunning_fn = bool (*)();
using SteamAPI_GetHSteamPipe_fn = HSteamPipe (*)();
using SteamAPI_ManualDispatch_Init_fn = void (*)();
using SteamAPI_ManualDispatch_RunFrame_fn = void (*)(HSteamPipe);
using SteamAPI_ManualDispatch_GetNextCallback_fn = bool (*)(HSteamPipe, CallbackMsg_t*);
using SteamAPI_ManualDispatch_FreeLastCallback_fn = void (*)(HSteamPipe);
using SteamAPI_ManualDispatch_GetAPICallResult_fn = bool (*)(HSteamPipe, SteamAPICall_t, void* pCallback,
                                                            int cubCallback, int iCallbackExpected,
                                                            bool* pbFailed);
using SteamAPI_SteamUser_fn = ISteamUser* (*)();
using SteamAPI_ISteamUser_BLoggedOn_fn = bool (*)(ISteamUser*);
using SteamAPI_SteamApps_fn = ISteamApps* (*)();
using SteamAPI_ISteamApps_BIsSubscribedApp_fn = bool (*)(ISteamApps*, AppId_t);
using SteamAPI_SteamUGC_fn = ISteamUGC* (*)();
using SteamAPI_ISteamUGC_GetItemState_fn = std::uint32_t (*)(ISteamUGC*, PublishedFileId_t);
using SteamAPI_ISteamUGC_GetItemInstallInfo_fn = bool (*)(ISteamUGC*, PublishedFileId_t,
                                                         std::uint64_t* punSizeOnDisk, char* pchFolder,
                                                         std::uint32_t cchFolderSize,
                                                         std::uint32_t* punTimeStamp);
using SteamAPI_ISteamUGC_GetItemDownloadInfo_fn = bool (*)(ISteamUGC*, PublishedFileId_t,
                                                          std::uint64_t* punBytesDownloaded,
                                                          std::uint64_t* punBytesTotal);
using SteamAPI_ISteamUGC_SubscribeItem_fn = SteamAPICall_t (*)(ISteamUGC*, PublishedFileId_t);
using SteamAPI_ISteamUGC_UnsubscribeItem_fn = SteamAPICall_t (*)(ISteamUGC*, PublishedFileId_t);
using SteamAPI_ISteamUGC_DownloadItem_fn = bool (*)(ISteamUGC*, PublishedFileId_t, bool bHighPriority);
using SteamAPI_ISteamUGC_CreateQueryUGCDetailsRequest_fn = UGCQueryHandle_t (*)(ISteamUGC*,
                                                                               PublishedFileId_t* pvecPublishedFileID,
                                                                               std::uint32_t unNumPublishedFileIDs);
using SteamAPI_ISteamUGC_SetAllowCachedResponse_fn = bool (*)(ISteamUGC*, UGCQueryHandle_t,
                                                             std::uint32_t unMaxAgeSeconds);
using SteamAPI_ISteamUGC_SendQueryUGCRequest_fn = SteamAPICall_t (*)(ISteamUGC*, UGCQueryHandle_t);
using SteamAPI_ISteamUGC_GetQueryUGCResult_fn = bool (*)(ISteamUGC*, UGCQueryHandle_t, std::uint32_t index,
                                                        SteamUGCDetails_t* pDetails);
using SteamAPI_ISteamUGC_ReleaseQueryUGCRequest_fn = bool (*)(ISteamUGC*, UGCQueryHandle_t);
}

}  // namespace vestrel_steam::steamworks
