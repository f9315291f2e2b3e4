/// <reference types="vite/client" />

/** Build setting: the account authority's base URL. */
declare const __AUTHORITY_URL__: string;
/** Build setting: the public note service's base URL (the API lives under it at "/api"). */
declare const __PUBLIC_SERVICE_URL__: string;
