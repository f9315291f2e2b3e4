import { describe, expect, it } from 'vitest';
import { en } from './catalogue/en';
import { zh } from './catalogue/zh';

// The catalogue's keys, group by group, in their order.
const GROUPS: [string, string][] = [
  ['app', 'tagline'],
  ['common', 'cancel back delete confirm more untitled loadFailed'],
  ['conflict', 'title message keepMine useTheirs'],
  [
    'sync',
    'notSynced refusedTitle refusedReason refusedHint saveAsNewNote discardMyChange actionFailed outdatedTitle outdatedBody reload',
  ],
  [
    'auth',
    'welcomeBack createAccount signInSub registerSub email password passwordPh signIn openingSignIn signingOut signInFailed backHome createAccountBtn pleaseWait noAccount haveAccount signUp genericError',
  ],
  ['verify', 'short long resend sending sent already error'],
  ['verifyReq', 'title emailMsg checkSpam refresh signOut stillUnverified'],
  [
    'phone',
    'tab emailTab label ph sendCode sending codeLabel codePh verify verifying resendIn resend changeNumber codeSent hint',
  ],
  ['oauth', 'google wechat or signingIn failed'],
  ['verifyPage', 'verifying verifyingMsg success successMsg failed failedMsg noToken goApp'],
  [
    'sidebar',
    'notebooks newNotebook newFileTitle newFileCreate new createFirst notebookNamePh signOut hideList exportNotebook deleteNotebook createNotebookError exported exportFailed allNotes newSubfolder rename renameFolder subfolderTrial folders emptyFolders emptyFoldersHint',
  ],
  ['appData', 'delete deleteTitle deleteWarn deleteBtn deleteDone deleteError'],
  [
    'dataManagement',
    'profileRow title close intro exportTitle exportDescription exportAction exporting exportDone exportError deleteTitle deleteDescription accountNote exportProgress remotePending remoteDone remoteFailed cleanupFailed tryAgain ok',
  ],
  ['titlebar', 'minimize maximize restore close'],
  ['menu', 'theme light dark'],
  [
    'notes',
    'searchPh newNote newText newMarkdown newTextHint newMarkdownHint defaultFormat emptyNew emptyTitle emptyHint emptySearch selectNotebook loading noPreview deleteNote switchNotebook',
  ],
  ['search', 'promptTitle promptHint emptyHint'],
  [
    'explorer',
    'recent files views root rootNamed newFile newFolder move search sort select selectedCount',
  ],
  ['sort', 'updatedDesc updatedAsc nameAsc nameDesc'],
  [
    'files',
    'foldersSection notesSection summary folderSummary folderCount noteCount foldersUnit notesUnit root newFolderAction newFolderHint backTo emptyTitle emptyHint rootEmptyTitle rootEmptyHint',
  ],
  ['create', 'folder folderHint markdown markdownHint text textHint'],
  ['bucket', 'today yesterday thisWeek lastWeek earlier'],
  [
    'editor',
    'saving rendering saved fullscreen exitFullscreen edit split resizeSplit preview back noNoteTitle noNoteSub placeholder textEditor markdownEditor paragraph paragraphShort more heading1 heading2 heading3 bold italic strike inlineCode bulletList numberedList checklist quote codeBlock link image table tableDelete tableInsRowAbove tableInsRowBelow tableInsColBefore tableInsColAfter tableDelRowFull tableDelColFull linkPrompt imageUploadFailed notSaved retrySave loadFailed',
  ],
  [
    'format',
    'txt md asMarkdown useMarkdown convertToMarkdown imageConvertTitle imageConvertMsg asText detectedTitle detectedAction promoted reverted',
  ],
  [
    'history',
    'title open empty current restore restoreTitle restoreMsg restored chars trial discarded keepFailed',
  ],
  [
    'dialog',
    'deleteNoteTitle deleteNoteMsg deleteNoteRowMsg deleteNotebookTitle deleteNotebookMsg deleteSelectionTitle deleteSelectionMsg',
  ],
  [
    'trash',
    'open title retention empty emptyHint restore purge restored purged purgeTitle purgeMsg',
  ],
  ['lang', 'toggle'],
  [
    'profile',
    'title open accountShort avatar manageAccount accountCenterError defaultFormat service font fontSans fontSerif fontMono language saveError close',
  ],
  [
    'service',
    'current publicStatus privateStatus publicDetail ipv4 ipv6 addressUnknown loading empty discoveryError probeError customUrl urlPlaceholder currentHint privateHint',
  ],
  ['gate', 'title message resend later'],
];

const EXPECTED_KEYS = GROUPS.flatMap(([group, items]) =>
  items.split(' ').map((item) => `${group}.${item}`),
);
const PLACEHOLDERS = new Set([
  'name',
  'count',
  'days',
  'n',
  'folders',
  'notes',
  'email',
  's',
  'app',
  'received',
  'reason',
]);
const placeholdersOf = (text: string) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]);
const CJK = /[\u4e00-\u9fff]/;

describe('catalogue', () => {
  it('holds the same 320 keys in 31 groups, in the same order, in both languages', () => {
    expect(GROUPS).toHaveLength(31);
    expect(EXPECTED_KEYS).toHaveLength(320);
    expect(Object.keys(en)).toEqual(EXPECTED_KEYS);
    expect(Object.keys(zh)).toEqual(EXPECTED_KEYS);
  });

  it('uses only the known placeholders, and every English one also in Chinese', () => {
    for (const key of EXPECTED_KEYS) {
      const english = en[key as keyof typeof en];
      const chinese = zh[key as keyof typeof zh];
      for (const name of placeholdersOf(english)) {
        expect(PLACEHOLDERS, key).toContain(name);
        expect(chinese, key).toContain(`{${name}}`);
      }
      expect(
        placeholdersOf(chinese).every((name) => PLACEHOLDERS.has(name ?? '')),
        key,
      ).toBe(true);
    }
  });

  it('writes single-line texts with typographic quotes and ellipses, full-width in Chinese', () => {
    for (const text of [...Object.values(en), ...Object.values(zh)]) {
      expect(text).not.toMatch(/[\n"]|\.\.\./);
    }
    for (const [key, text] of Object.entries(zh)) {
      if (CJK.test(text)) expect(text, key).not.toMatch(/[,;!?:()]/);
    }
  });

  it('keeps the texts that read the same in both languages', () => {
    expect(zh['service.publicStatus']).toBe('Public');
    expect(zh['service.privateStatus']).toBe('Private Direct');
    expect(en['service.privateStatus']).toBe('Private Direct');
    expect(zh['service.publicDetail']).toBe('Public · 柯沃云');
  });
});
