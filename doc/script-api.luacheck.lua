-- The host API as a luacheck standard, written by `veldrin exec --api --format luacheck`.
-- In .luacheckrc: stds.veldrin = dofile("doc/script-api.luacheck.lua"); std = "lua54+veldrin"
return {
  read_globals = {
    host = {
      fields = {
        AntiCheat = {
          fields = {
            MyLong = {},
          },
        },
        Array = {},
        AssetBundles = {
          fields = {
            AssetAsyncLoader = {
              fields = {
                Get = {},
                Recycle = {},
              },
            },
            AssetBundleAsyncLoader = {
              fields = {
                Get = {},
                Recycle = {},
              },
            },
            AssetBundleManager = {
              fields = {
                DownloadUrl = { other_fields = true },
                Instance = {
                  fields = {
                    AddAssetCache = {},
                    AddAssetbundleAssetsCache = {},
                    Cleanup = {},
                    ClearAssetsCache = {},
                    DestroySelf = {},
                    Dispose = {},
                    DownloadAssetBundleAsync = {},
                    DownloadAssetFileAsync = {},
                    DownloadUrl = { other_fields = true },
                    DownloadWebResourceAsync = {},
                    GetAssetBundleAsyncCreater = {},
                    GetAssetBundleCache = {},
                    GetAssetCache = {},
                    Initialize = {},
                    IsAssetBundleLoaded = {},
                    IsAssetBundleResident = {},
                    IsAssetLoaded = {},
                    IsProsessRunning = { other_fields = true },
                    LoadAssetAsync = {},
                    LoadAssetBundleAsync = {},
                    MapAssetPath = {},
                    RequestAssetBundleAsync = {},
                    RequestAssetFileAsync = {},
                    SetAssetBundleResident = {},
                    Startup = {},
                    TestHotfix = {},
                    UnloadAllUnusedResidentAssetBundles = {},
                    UnloadUnusedAssetBundle = {},
                    curManifest = {
                      fields = {
                        AssetbundleName = { other_fields = true },
                        CompareTo = {},
                        GetAllAssetBundleNames = {},
                        GetAllAssetBundlesWithVariant = {},
                        GetAllDependencies = {},
                        GetAssetBundleHash = {},
                        GetDirectDependencies = {},
                        Length = { other_fields = true },
                        LoadFromAssetbundle = {},
                        SaveBytes = {},
                        SaveToDiskCahce = {},
                        assetbundleManifest = { other_fields = true },
                      },
                    },
                  },
                },
                ManifestBundleName = { other_fields = true },
              },
            },
            AssetBundleUtility = {
              fields = {
                AssetBundlePathToAssetBundleName = {},
                AssetsPathToPackagePath = {},
                CheckPersistentFileExsits = {},
                GetAssetBundleFileUrl = {},
                GetPersistentDataPath = {},
                GetPersistentFilePath = {},
                GetStreamingAssetsDataPath = {},
                GetStreamingAssetsFilePath = {},
                IsPackagePath = {},
                PackagePathToAssetsPath = {},
              },
            },
            AssetsPathMapping = {},
            BaseAssetAsyncLoader = {},
            BaseAssetBundleAsyncLoader = {},
            Manifest = {},
            ResourceWebRequester = {
              fields = {
                Get = {},
                Recycle = {},
              },
            },
          },
        },
        AssetbundleUpdater = {
          fields = {
            RealStartGame = {},
          },
        },
        BattleUtils = {
          fields = {
            SetAllLayer = {},
            SetAnchoredPosition = {},
            SetAnimationSpeed = {},
            SetLocalEulerAngles = {},
            SetLocalPosition = {},
            SetLocalScale = {},
            SetRendererMaterialPropertyBlockBuffer = {},
            SetRendererMaterialPropertyBlockColor = {},
            SetRendererMaterialPropertyBlockColor2 = {},
            SetRendererMaterialPropertyBlockFloat = {},
            SetRendererMaterialPropertyBlockInt = {},
            SetRendererMaterialPropertyBlockMaterix = {},
            SetRendererMaterialPropertyBlockTexture = {},
            SetRendererMaterialPropertyBlockVector = {},
            SetRendererMaterialPropertyBlockVector2 = {},
            WorldToViewportPoint = {},
          },
        },
        CRYPTO = {
          fields = {
            Crypto = {
              fields = {
                aesDecode = {},
                aesEncode = {},
                encryptXXTEA = {},
                md5 = {},
              },
            },
          },
        },
        CameraFit = {},
        ColliderCmp = {},
        CoroutineRunner = {},
        CustomDataStruct = {
          fields = {
            BinaryReader = {},
            BinaryWriter = {},
            BinaryWriterExtentions = {},
            MemoryStream = {},
            StreamBuffer = {},
            StreamBufferPool = {
              fields = {
                DeepCopy = {},
                GetBuffer = {},
                GetStream = {},
                RecycleBuffer = {},
                RecycleStream = {},
              },
            },
          },
        },
        DateTime = {},
        Decimal = {
          fields = {
            Parse = {},
          },
        },
        Delegate = {},
        Dictionary = {},
        EngineObjectExtention = {
          fields = {
            IsNull = {},
          },
        },
        EnumGameType = {
          fields = {
            OnlineGame = {},
            OutlineGame = {},
          },
        },
        GameChannel = {
          fields = {
            AndroidSDKHelper = {
              fields = {
                FuncCall = {},
                FuncCallBool = {},
                FuncCallInt = {},
                FuncCallString = {},
              },
            },
            AndroidSDKListener = {
              fields = {
                Instance = {
                  fields = {
                    DownloadGameCallback = {},
                    DownloadGameProgressValueChangeCallback = {},
                    InitCallback = {},
                    InstallApkCallback = {},
                    LoginCallback = {},
                    LogoutCallback = {},
                    PayCallback = {},
                    Startup = {},
                  },
                },
              },
            },
            ChannelManager = {
              fields = {
                Instance = {
                  fields = {
                    DestroySelf = {},
                    Dispose = {},
                    GetCenterUrl = {},
                    GetProductName = {},
                    GetServerUrl = {},
                    Init = {},
                    InitAD = {},
                    InitSDK = {},
                    InitializeAds = {},
                    InstallGame = {},
                    IsGooglePlay = {},
                    IsInternalChannel = {},
                    IsInternalVersion = {},
                    LoadAD = {},
                    LoadVideo = {},
                    OnDownloadGameFinished = {},
                    OnDownloadGameProgressValueChange = {},
                    OnInitSDKCompleted = {},
                    OnInstallGameFinished = {},
                    OnLogin = {},
                    OnLoginOut = {},
                    OnSDKPay = {},
                    OpenTapTalk = {},
                    PlayAd = {},
                    StartDownloadGame = {},
                    Startup = {},
                    WatchADFail = {},
                    WatchADSuccess = {},
                    adExtraInfo = { read_only = false, other_fields = true },
                    appVersion = { read_only = false, other_fields = true },
                    applicationEventCallback = { read_only = false, other_fields = true },
                    channelName = { other_fields = true },
                    cheatEventCallback = { read_only = false, other_fields = true },
                    initAdCallback = { read_only = false, other_fields = true },
                    isEngineEditor = { read_only = false, other_fields = true },
                    noticeVersion = { read_only = false, other_fields = true },
                    onPlayAdCallback = {},
                    playAdCallback = { read_only = false, other_fields = true },
                    resVersion = { read_only = false, other_fields = true },
                    svnVersion = { read_only = false, other_fields = true },
                    tapTalkFlag = { read_only = false, other_fields = true },
                    taptapToken = { read_only = false, other_fields = true },
                  },
                },
              },
            },
            ChannelType = {
              fields = {
                NativeLocal = {},
                NativeTapTap = {},
              },
            },
            FangchenMi = {
              fields = {
                Create = {},
                STORE_CLIENT_ID = { other_fields = true },
              },
            },
            LoginWithAntiAddictionBase = {
              fields = {
                State = {
                  fields = {
                    CachedToken = {},
                    Failed = {},
                    IdentityStarted = {},
                    InteractiveLogin = {},
                    Profile = {},
                    SetUp = {},
                  },
                },
              },
            },
            TapAntiCode = {
              fields = {
                CALLBACK_CODE_LOGIN_SUCCESS = {},
                CALLBACK_CODE_LOGOUT = {},
                CALLBACK_CODE_NIGHT_STRICT = {},
                CALLBACK_CODE_OPEN_ALERT_TIP = {},
                CALLBACK_CODE_REAL_NAME_STOP = {},
                CALLBACK_CODE_SWITCH_ACCOUNT = {},
              },
            },
          },
        },
        GameLaunch = {},
        GameManager = {
          fields = {
            Instance = {
              fields = {
                GetIsOnlineGame = {},
                NeedHotUpdate = { read_only = false, other_fields = true },
                gameType = { read_only = false, other_fields = true },
              },
            },
          },
        },
        GameUtility = {
          fields = {
            CheckDirAndCreateWhenNeeded = {},
            CheckFileAndCreateDirWhenNeeded = {},
            DeleteDirectory = {},
            FormatToEnginePath = {},
            FormatToSysFilePath = {},
            FullPathToAssetPath = {},
            GetAllDirsInFolder = {},
            GetAllFilesInFolder = {},
            GetFileExtension = {},
            GetPlatform = {},
            GetSpecifyFilesInFolder = {},
            SafeClearDir = {},
            SafeCopyFile = {},
            SafeCopyFileMobile = {},
            SafeDeleteDir = {},
            SafeDeleteFile = {},
            SafeReadAllBytes = {},
            SafeReadAllLines = {},
            SafeReadAllText = {},
            SafeRenameFile = {},
            SafeWriteAllBytes = {},
            SafeWriteAllLines = {},
            SafeWriteAllText = {},
          },
        },
        GetRenders = {},
        Guid = {
          fields = {
            NewGuid = {},
            Parse = {},
          },
        },
        LOG_TYPE = {
          fields = {
            LOG = {},
            LOG_ERR = {},
          },
        },
        List = {},
        Logger = {
          fields = {
            Assert = {},
            CheckReportError = {},
            DEBUG_BUILD_VER = { read_only = false, other_fields = true },
            Log = {},
            LogError = {},
            LogErrorToMainThread = {},
            LogStackTrace = {},
            LogToMainThread = {},
            LogWarning = {},
            Watch = {},
            clientVerstion = { read_only = false, other_fields = true },
            localIP = { read_only = false, other_fields = true },
            loginUid = { read_only = false, other_fields = true },
            platChannel = { read_only = false, other_fields = true },
            platName = { read_only = false, other_fields = true },
            sceneName = { read_only = false, other_fields = true },
            useMemory = { other_fields = true },
            useTime = { other_fields = true },
          },
        },
        LoggerHelper = {
          fields = {
            Instance = {
              fields = {
                Dispose = {},
                LogToMainThread = {},
              },
            },
            LogToMainThread = {},
          },
        },
        LuaEnv = {},
        MessageName = {
          fields = {
            MN_TEST_MSG = { other_fields = true },
          },
        },
        MySpriteEffect = {},
        Networks = {
          fields = {
            HjNetworkBase = {},
            HjTcpNetwork = {},
            Socket = {},
          },
        },
        SaveManager = {
          fields = {
            Instance = {
              fields = {
                LoadData = {},
                QuitGame = {},
                SaveData = {},
              },
            },
          },
        },
        TimeSpan = {
          fields = {
            FromSeconds = {},
          },
        },
        TimeUtils = {
          fields = {
            getMillisecond = {},
          },
        },
        Type = {
          fields = {
            Boolean = {
              fields = {
                Name = { other_fields = true },
                ToString = {},
              },
            },
            Byte = {
              fields = {
                Name = { other_fields = true },
                ToString = {},
              },
            },
            Char = {
              fields = {
                Name = { other_fields = true },
                ToString = {},
              },
            },
            DateTime = {
              fields = {
                Name = { other_fields = true },
                ToString = {},
              },
            },
            Decimal = {
              fields = {
                Name = { other_fields = true },
                ToString = {},
              },
            },
            Double = {
              fields = {
                Name = { other_fields = true },
                ToString = {},
              },
            },
            Find = {},
            Guid = {
              fields = {
                Name = { other_fields = true },
                ToString = {},
              },
            },
            Int16 = {
              fields = {
                Name = { other_fields = true },
                ToString = {},
              },
            },
            Int32 = {
              fields = {
                Name = { other_fields = true },
                ToString = {},
              },
            },
            Int64 = {
              fields = {
                Name = { other_fields = true },
                ToString = {},
              },
            },
            Object = {
              fields = {
                Name = { other_fields = true },
                ToString = {},
              },
            },
            SByte = {
              fields = {
                Name = { other_fields = true },
                ToString = {},
              },
            },
            Single = {
              fields = {
                Name = { other_fields = true },
                ToString = {},
              },
            },
            String = {
              fields = {
                Name = { other_fields = true },
                ToString = {},
              },
            },
            TimeSpan = {
              fields = {
                Name = { other_fields = true },
                ToString = {},
              },
            },
            Type = {
              fields = {
                Name = { other_fields = true },
                ToString = {},
              },
            },
            UInt16 = {
              fields = {
                Name = { other_fields = true },
                ToString = {},
              },
            },
            UInt32 = {
              fields = {
                Name = { other_fields = true },
                ToString = {},
              },
            },
            UInt64 = {
              fields = {
                Name = { other_fields = true },
                ToString = {},
              },
            },
          },
        },
        UIDrag = {},
        UIEffect = {},
        UINoticeTip = {
          fields = {
            Instance = {
              fields = {
                DestroySelf = {},
                Dispose = {},
                HideTip = {},
                IsShowing = { other_fields = true },
                ShowOneButtonTip = {},
                ShowThreeButtonTip = {},
                ShowTwoButtonTip = {},
                Startup = {},
                UIObject = {
                  read_only = false,
                  fields = {
                    AddComponent = {},
                    FindChild = {},
                    GetChild = {},
                    GetComponent = {},
                    GetInstanceID = {},
                    SetActive = {},
                    SetParent = {},
                    activeInHierarchy = { other_fields = true },
                    activeSelf = { other_fields = true },
                    childCount = { other_fields = true },
                    layer = { read_only = false, other_fields = true },
                    name = { read_only = false, other_fields = true },
                    parent = { other_fields = true },
                    path = { other_fields = true },
                    transform = { other_fields = true },
                  },
                },
                WaitForResponse = {},
                isDone = { other_fields = true },
                progress = { other_fields = true },
              },
            },
            LastClickIndex = { other_fields = true },
          },
        },
        UIScaleButton = {
          fields = {
            ButtonEvent = {},
          },
        },
        URLSetting = {
          fields = {
            APP_DOWNLOAD_URL = { read_only = false, other_fields = true },
            LOGIN_URL = { read_only = false, other_fields = true },
            NOTICE_URL = { read_only = false, other_fields = true },
            REPORT_ERROR_URL = { read_only = false, other_fields = true },
            SERVER_LIST_URL = { read_only = false, other_fields = true },
            SERVER_RESOURCE_URL = { read_only = false, other_fields = true },
            START_UP_URL = { other_fields = true },
          },
        },
        XLuaHelper = {
          fields = {
            AddMissingComponent = {},
            CreateActionDelegate = {},
            CreateArrayInstance = {},
            CreateCallbackDelegate = {},
            CreateDictionaryInstance = {},
            CreateListInstance = {},
            MakeGenericActionType = {},
            MakeGenericCallbackType = {},
            MakeGenericDictionaryType = {},
            MakeGenericListType = {},
          },
        },
        XLuaManager = {
          fields = {
            CustomLoader = {},
            Instance = {
              fields = {
                AssetbundleName = { other_fields = true },
                DestroySelf = {},
                Dispose = {},
                GetLuaEnv = {},
                HasGameStart = { other_fields = true },
                OnInit = {},
                ReloadScript = {},
                Restart = {},
                SafeDoString = {},
                StartGame = {},
                StartHotfix = {},
                Startup = {},
                StopHotfix = {},
              },
            },
          },
        },
        XLuaMessenger = {
          fields = {
            AddListener = {},
            Broadcast = {},
            CastType = {},
            CreateDelegate = {},
            MessageNameTypeMap = {
              read_only = false,
              other_fields = true,
              fields = {
                Add = {},
                Clear = {},
                ContainsKey = {},
                Count = { other_fields = true },
                Get = {},
                Keys = {},
                Remove = {},
                Set = {},
                TryGetValue = {},
                Type = {
                  fields = {
                    Name = { other_fields = true },
                    ToString = {},
                  },
                },
              },
            },
            RemoveListener = {},
          },
        },
        engine = {
          fields = {
            Animation = {},
            Application = {
              fields = {
                Quit = {},
                internetReachability = { other_fields = true },
                isEditor = { other_fields = true },
                isMobilePlatform = { other_fields = true },
                persistentDataPath = { other_fields = true },
                platform = { other_fields = true },
                streamingAssetsPath = { other_fields = true },
              },
            },
            Asset = {},
            AssetBundle = {},
            AssetBundleManifest = {},
            Behaviour = {},
            BoxCollider = {},
            Button = {},
            ButtonClickedEvent = {},
            Camera = {},
            Collider = {},
            Color = {},
            Component = {},
            ComputeBuffer = {},
            Coroutine = {},
            GameObject = {
              fields = {
                Create = {},
                Destroy = {},
                Find = {},
              },
            },
            Material = {},
            Matrix4x4 = {
              fields = {
                identity = {},
              },
            },
            NetworkReachability = {
              fields = {
                NotReachable = {},
                ReachableViaCarrierDataNetwork = {},
                ReachableViaLocalAreaNetwork = {},
              },
            },
            Object = {
              fields = {
                Destroy = {},
                DestroyImmediate = {},
                DontDestroyOnLoad = {},
                Instantiate = {},
              },
            },
            Prefab = {},
            RectTransform = {},
            Renderer = {},
            RuntimePlatform = {
              fields = {
                Android = {},
                IPhonePlayer = {},
                LinuxEditor = {},
                LinuxPlayer = {},
                OSXEditor = {},
                OSXPlayer = {},
                WindowsEditor = {},
                WindowsPlayer = {},
              },
            },
            Slider = {},
            Snapshot = {},
            SphereCollider = {},
            Sprite = {},
            SpriteRenderer = {},
            Text = {},
            TextAsset = {},
            Texture = {},
            Time = {
              fields = {
                deltaTime = { other_fields = true },
                fixedDeltaTime = { other_fields = true },
                fixedTime = { other_fields = true },
                frameCount = { other_fields = true },
                realtimeSinceStartup = { other_fields = true },
                time = { other_fields = true },
                timeScale = { read_only = false, other_fields = true },
                unscaledDeltaTime = { other_fields = true },
                unscaledTime = { other_fields = true },
              },
            },
            Transform = {},
            Vector4 = {},
          },
        },
        hotfix = {},
      },
    },
  },
}
