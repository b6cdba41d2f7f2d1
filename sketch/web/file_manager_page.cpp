/*
 * Serves the SD file browser page and takes its uploads, optionally unpacking ZIP packages. An
 * upload arrives in stages through handleFileManagerUploadData, whose state lives in the
 * fileManagerUpload* globals, and ends in handleFileManagerUploadDone, which answers from that
 * state. A plain file is written to a replacement and committed at the end; a ZIP package is only
 * flushed, then handed to a PendingExtraction that takes over the file and copies of the names.
 * Extractions run one at a time from a queue that serviceFileManagerUploads advances within a time
 * budget, each answered later through its deferred ticket; the page itself is fixed style, markup
 * and script that call the /api/files endpoints.
 */
#include "file_manager_page.h"

#include <Arduino.h>

#include <deque>
#include <memory>
#include <utility>

#include "file_manager_paths.h"
#include "page_frame.h"
#include "state/config_file.h"  // jsonEscape
#include "zip_package.h"

// The upload in progress, shared by the stage handler, the done handler and the reset; for a ZIP
// package the handle is moved into its PendingExtraction at done time.
fs::File fileManagerUploadFile;
// Full path being written; for a package this is the hidden ".upload_" name, for a plain file the
// name reported in the reply.
String fileManagerUploadPath;
String fileManagerUploadDir;
String fileManagerUploadName;
// Empty while the upload is accepted; once set, later chunks are dropped and the done handler
// answers with it.
String fileManagerUploadError;
// Sum of the bytes the file actually accepted, reported as a 32-bit number in the reply.
uint64_t fileManagerUploadBytes = 0;
// Chosen per upload from the "extract" argument; it decides between commit and flush at the end
// and between the plain reply and the extraction path.
bool fileManagerUploadExtractZip = false;

namespace {


// Whether the request being served carried a file part; without one the
// answer must not repeat the last upload's.
bool uploadSeenThisRequest = false;
// The status that goes with fileManagerUploadError: 400 for a refused name.
int uploadErrorStatus = 500;

// An extraction waiting for its turn or in progress. It owns copies of all it
// needs: the upload globals belong to the next upload meanwhile.
struct PendingExtraction {
  uint32_t ticket = 0;  // of the deferred answer; 0 while the handler runs
  fs::File package;     // the upload's replacement, never committed
  // Copied from the upload globals at done time and used only in the success reply.
  String dir;
  String name;
  // Reads the package through its temporary path and unpacks into `dir`, one step per call.
  ZipExtraction job;
};

// A function-local static, so the queue is built on first use.
std::deque<std::unique_ptr<PendingExtraction>>& extractionQueue() {
  static std::deque<std::unique_ptr<PendingExtraction>> queue;
  return queue;
}

// Sent both when an upload is refused at its start and when no deferred ticket is available at
// done time.
const char kExtractionQueueFull[] = "Too many ZIP packages are waiting to be unpacked. Try again in a moment.";

// Only "1", "true" or "yes" select extraction; the page script sends "1" or "0".
bool extractionRequested() {
  const String value = server.arg("extract");
  return value == "1" || value == "true" || value == "yes";
}

// Sets message and status together; paths that set only fileManagerUploadError keep the 500 set at
// the start of startUpload.
void refuseUpload(int status, const String& message) {
  fileManagerUploadError = message;
  uploadErrorStatus = status;
}

// Resets every per-upload value first, so nothing from an earlier upload survives a refusal here;
// each refusal returns with no file opened, so writeChunk and finishUpload then do nothing.
void startUpload(const HTTPUpload& upload) {
  fileManagerUploadError = "";
  uploadErrorStatus = 500;
  fileManagerUploadBytes = 0;
  fileManagerUploadPath = "";
  // An empty handle: writeChunk and finishUpload test it before touching storage.
  fileManagerUploadFile = fs::File();
  // A missing "dir" argument means the root folder.
  const String rawDir = server.hasArg("dir") ? server.arg("dir") : String("/");
  fileManagerUploadDir = fileManagerNormalizePath(rawDir, true);
  fileManagerUploadName = fileManagerSafeName(upload.filename);
  // Read before the checks, so a refused upload still carries its extract choice into the done
  // handler.
  fileManagerUploadExtractZip = extractionRequested();
  // Checked as they came, before any trimming or replacing.
  if (fileManagerHasControlByte(rawDir) || fileManagerHasControlByte(upload.filename)) {
    refuseUpload(400, FILE_MANAGER_CONTROL_BYTE_ERROR);
    return;
  }
  if (!fileManagerIsUtf8(rawDir) || !fileManagerIsUtf8(upload.filename)) {
    refuseUpload(400, FILE_MANAGER_NOT_UTF8_ERROR);
    return;
  }
  // A folder made under a name the list would show changed could not be reached again.
  if (!fileManagerUploadDir.isEmpty() && !fileManagerPathNamesSafe(fileManagerUploadDir)) {
    refuseUpload(400, FILE_MANAGER_UNSAFE_NAME_ERROR);
    return;
  }
  // Compared case-insensitively, so "MAPS.ZIP" passes the extension check.
  String lower = fileManagerUploadName;
  lower.toLowerCase();
  if (fileManagerUploadExtractZip && !lower.endsWith(".zip")) {
    // Set directly, so this refusal answers with status 500.
    fileManagerUploadError = "ZIP extraction was selected, but the uploaded file is not a .zip file.";
    return;
  }
  // Refused before a byte is stored; the queue only shrinks while this upload comes in.
  if (fileManagerUploadExtractZip && extractionQueue().size() >= FILE_MANAGER_MAX_WAITING_EXTRACTIONS) {
    refuseUpload(503, kExtractionQueueFull);
    return;
  }
  // A package is stored under a hidden name in the target folder, for example "pack.zip" as
  // ".upload_pack.zip", so a real file named "pack.zip" there is left alone.
  const String stored =
      fileManagerUploadExtractZip ? ".upload_" + fileManagerUploadName : fileManagerUploadName;
  fileManagerUploadPath = fileManagerJoinPath(fileManagerUploadDir, stored);
  if (fileManagerUploadDir.isEmpty() || fileManagerUploadName.isEmpty() ||
      fileManagerUploadPath.isEmpty()) {
    fileManagerUploadError = "Invalid upload path.";
    return;
  }
  // Refused with 403 when the joined path lands on the configuration import's temporary name.
  if (fileManagerPathAtImportName(fileManagerUploadPath)) {
    refuseUpload(403, FILE_MANAGER_IMPORT_NAME_ERROR);
    return;
  }
  // A file of that name is replaced only once the whole upload is in; a
  // package is read where it was written and never put in place at all.
  fileManagerUploadFile = storageOpenReplacement(fileManagerUploadPath);
  // A failed open keeps status 500; the handle stays false, so no chunk is written.
  if (!fileManagerUploadFile) fileManagerUploadError = "Could not create uploaded file.";
}

void writeChunk(const HTTPUpload& upload) {
  // After the first failed chunk the rest are dropped, while the bytes already written stay
  // counted.
  if (!fileManagerUploadFile || !fileManagerUploadError.isEmpty()) return;
  const size_t written = fileManagerUploadFile.write(upload.buf, upload.currentSize);
  fileManagerUploadBytes += written;
  // A short write marks the whole upload failed; finishUpload then closes the file without
  // committing.
  if (written != upload.currentSize) fileManagerUploadError = "Could not write the full upload chunk.";
}

// Runs once at UPLOAD_FILE_END; with no open handle, any error set at the start stands unchanged.
void finishUpload() {
  if (!fileManagerUploadFile) return;
  if (!fileManagerUploadError.isEmpty()) {
    fileManagerUploadFile.close();  // abandoned: the old file stays
  } else if (fileManagerUploadExtractZip) {
    // The extraction reads the temporary file: all of it must be there.
    if (!fileManagerUploadFile.flush()) {
      fileManagerUploadFile.close();
      fileManagerUploadError = "Could not write the full upload chunk.";
    }
  } else if (!fileManagerUploadFile.commit()) {
    // A failed commit reports the same message as a failed chunk.
    fileManagerUploadError = "Could not write the full upload chunk.";
  }
}

String jsonText(const String& text) { return "\"" + jsonEscape(text) + "\""; }

// Sent either straight from the done handler or inside answerDeferred; a failed job answers 500
// with its own error text, or a generic one when that is empty.
void sendExtractionReply(const PendingExtraction& pending) {
  const ZipExtraction& job = pending.job;
  if (!job.succeeded()) {
    fileManagerSendError(500, job.error().isEmpty() ? String("ZIP extraction failed.") : job.error());
    return;
  }
  fileManagerSendJson(200, "{\"ok\":true,\"extracted\":true,\"name\":" + jsonText(pending.name) +
                               ",\"dir\":" + jsonText(pending.dir) + ",\"files\":" + String(job.files()) +
                               ",\"dirs\":" + String(job.dirs()) + ",\"bytes\":" + String(job.bytes()) +
                               "}");
}

}  // namespace

// Called once per upload stage of a request; the switch sends each stage to its helper.
void handleFileManagerUploadData() {
  HTTPUpload& upload = server.upload();
  switch (upload.status) {
    case UPLOAD_FILE_START:
      // Marks this request as carrying a file, so the done handler answers from this upload's
      // state.
      uploadSeenThisRequest = true;
      startUpload(upload);
      break;
    case UPLOAD_FILE_WRITE:
      writeChunk(upload);
      break;
    case UPLOAD_FILE_END:
      finishUpload();
      break;
    case UPLOAD_FILE_ABORTED:
      // The done handler is not called for this request: the next one starts
      // clean. Closed uncommitted, the file and the folders made for it go.
      uploadSeenThisRequest = false;
      if (fileManagerUploadFile) fileManagerUploadFile.close();
      // Left set so nothing in this upload's state reads as a success.
      fileManagerUploadError = "Upload aborted.";
      break;
    default:
      break;
  }
}

// Runs after all upload stages of the same request.
void handleFileManagerUploadDone() {
  const bool uploaded = uploadSeenThisRequest;
  // Cleared before answering, so a later request without a file part cannot reuse this one's
  // result.
  uploadSeenThisRequest = false;
  if (!uploaded) {
    fileManagerSendError(500, "No file was uploaded.");
    return;
  }
  // A failed upload was never put in place, so there is nothing to remove.
  if (!fileManagerUploadError.isEmpty()) {
    fileManagerSendError(uploadErrorStatus, fileManagerUploadError);
    return;
  }
  // A plain upload was already committed in finishUpload; only the reply is left.
  if (!fileManagerUploadExtractZip) {
    fileManagerSendJson(200, "{\"ok\":true,\"path\":" + jsonText(fileManagerUploadPath) +
                                 ",\"bytes\":" + String(static_cast<uint32_t>(fileManagerUploadBytes)) +
                                 "}");
    return;
  }
  // Deferred before any piece runs: a package the server has no place for is
  // refused whole, with nothing unpacked.
  const uint32_t ticket = server.deferAnswer();
  // A zero ticket means the server took no deferred answer; the package is closed uncommitted and
  // refused as busy.
  if (ticket == 0) {
    fileManagerUploadFile.close();  // the package goes
    fileManagerSendError(503, kExtractionQueueFull);
    return;
  }
  // The handle is moved out of the global and the folder and name are copied, leaving all upload
  // globals free for the next upload.
  std::unique_ptr<PendingExtraction> pending(new PendingExtraction());
  pending->package = std::move(fileManagerUploadFile);
  pending->dir = fileManagerUploadDir;
  pending->name = fileManagerUploadName;
  // The job reads the flushed but uncommitted file through its temporary path.
  pending->job.start(String(pending->package.temporaryPath()), pending->dir);
  auto& queue = extractionQueue();
  // With none ahead, the first piece runs now: a package refused as a whole
  // is answered at once, and nothing waits.
  if (queue.empty() && pending->job.step(0)) {
    pending->package.close();  // the package goes
    sendExtractionReply(*pending);
    return;
  }
  // Only queued jobs keep their ticket; they are answered through answerDeferred when their last
  // step finishes.
  pending->ticket = ticket;
  // Joins behind any job already waiting, so packages are unpacked in the order their uploads
  // finished.
  queue.push_back(std::move(pending));
}

// Advances only the oldest job, by one step within budgetMs; an unfinished step returns and leaves
// the queue as it is.
void serviceFileManagerUploads(uint32_t budgetMs) {
  auto& queue = extractionQueue();
  if (queue.empty()) return;
  PendingExtraction& pending = *queue.front();
  if (!pending.job.step(budgetMs)) return;
  // Closed uncommitted, so the package file never takes the place of a real file.
  pending.package.close();  // the package goes, whatever the outcome
  server.answerDeferred(pending.ticket, [&pending] { sendExtractionReply(pending); });
  // Popped only after answerDeferred, because the lambda refers to the queued entry.
  queue.pop_front();
}

// Counts every queued job, including the one being stepped.
size_t fileManagerExtractionsWaiting() { return extractionQueue().size(); }

namespace {

// Layout for the table, context menu, modal and editor; below 700px the size column is hidden and
// the first two columns widen.
const char kFileManagerStyle[] =
    "<style>"
    ".fm-toolbar{display:flex;flex-wrap:wrap;gap:10px;align-items:center;margin-bottom:14px}"
    ".fm-path{flex:1;min-width:180px;font-family:ui-monospace,SFMono-Regular,Menlo,Consolas,monospace;"
    "font-size:13px;padding:11px 14px;border-radius:14px;border:1px solid var(--line);"
    "background:rgba(255,255,255,.03);color:#e2e8f0;overflow-wrap:anywhere}"
    ".fm-table-wrap{min-height:52vh;max-height:calc(100vh - 255px);overflow:auto;"
    "border:1px solid var(--line);border-radius:18px}"
    ".fm-table{width:100%;border-collapse:collapse;table-layout:fixed}"
    ".fm-table th{position:sticky;top:0;z-index:1;background:var(--panel-solid);text-align:left;"
    "font-size:11px;text-transform:uppercase;letter-spacing:.12em;color:var(--muted);"
    "padding:10px 14px;border-bottom:1px solid var(--line)}"
    ".fm-table th:nth-child(1){width:68%}.fm-table th:nth-child(2),.fm-table th:nth-child(3){width:16%}"
    ".fm-table td{padding:10px 14px;border-bottom:1px solid var(--line2);font-size:13px;"
    "overflow:hidden;text-overflow:ellipsis;white-space:nowrap;cursor:default;user-select:none}"
    ".fm-table tbody tr:hover td{background:var(--accent-soft)}"
    ".fm-table tbody tr.fm-selected td{background:var(--accent-soft);color:#fff}"
    ".fm-table tbody tr.fm-selected td:first-child{box-shadow:inset 3px 0 0 var(--accent)}"
    ".fm-status{min-height:20px;margin-top:10px;font-size:13px;color:var(--muted)}"
    ".fm-status.bad{color:#fca5a5}.fm-status.good{color:#86efac}"
    ".fm-context{position:fixed;z-index:50;min-width:230px;display:none;padding:6px;"
    "border-radius:14px;border:1px solid var(--line);background:var(--panel-solid);"
    "box-shadow:var(--shadow)}"
    ".fm-context.open{display:block}"
    ".fm-context button{display:block;width:100%;text-align:left;padding:9px 12px;border:0;"
    "border-radius:10px;background:transparent;color:#e2e8f0;font:inherit;font-size:13px;cursor:pointer}"
    ".fm-context button:hover{background:var(--accent-soft)}"
    ".fm-context .fm-sep{border-top:1px solid var(--line2);margin:5px 0}"
    ".fm-context .fm-danger{color:#fca5a5}"
    ".fm-backdrop{position:fixed;inset:0;z-index:60;display:none;align-items:center;"
    "justify-content:center;background:rgba(2,6,23,.62);backdrop-filter:blur(6px)}"
    ".fm-backdrop.open{display:flex}"
    ".fm-modal{width:min(760px,96vw);max-height:90vh;overflow:auto;border-radius:22px;"
    "border:1px solid var(--line);background:var(--panel-solid);box-shadow:var(--shadow);padding:20px}"
    ".fm-modal.wide{width:min(1060px,96vw)}"
    ".fm-modal-head{display:flex;justify-content:space-between;align-items:center;gap:12px;"
    "margin-bottom:14px}"
    ".fm-modal-head h3{margin:0;font-size:18px;color:#fff}"
    ".fm-kv{display:grid;grid-template-columns:140px 1fr;gap:8px 14px;font-size:13px;margin-bottom:16px}"
    ".fm-kv div:nth-child(odd){color:var(--muted)}.fm-kv div:nth-child(even){overflow-wrap:anywhere}"
    ".fm-actions{display:flex;flex-wrap:wrap;gap:10px}"
    ".fm-upload-box{border:1px dashed rgba(148,163,184,.28);border-radius:18px;padding:18px;"
    "background:rgba(255,255,255,.02)}"
    ".fm-upload-box label{display:flex;gap:10px;align-items:flex-start;margin:12px 0;font-size:13px}"
    ".fm-editor{width:100%;min-height:54vh;font-family:ui-monospace,SFMono-Regular,Menlo,Consolas,"
    "monospace;font-size:13px;line-height:1.5;padding:14px;border-radius:14px;"
    "border:1px solid var(--line);background:rgba(2,6,23,.5);color:#e2e8f0;resize:vertical}"
    "@media (max-width:700px){.fm-table th:nth-child(3),.fm-table td:nth-child(3){display:none}"
    ".fm-table th:nth-child(1){width:72%}.fm-table th:nth-child(2){width:28%}"
    ".fm-kv{grid-template-columns:1fr}}"
    "</style>";

// The element ids here are the ones kFileManagerScript looks up, so a change to one needs the same
// change in the script.
const char kFileManagerMarkup[] =
    "<section class='section' id='fm'><div class='section-head'><h2>SD card browser</h2>"
    "<p>Double-click folders to open them. Right-click a row or the table background for a popup "
    "with Selected item, Upload to this folder and Text editor.</p></div><div class='section-body'>"
    "<div class='fm-toolbar'>"
    "<button type='button' class='btn btn-secondary btn-compact' id='fm-up'>&larr; Back</button>"
    "<button type='button' class='btn btn-secondary btn-compact' id='fm-refresh'>&#8635; Refresh</button>"
    "<button type='button' class='btn btn-secondary btn-compact' id='fm-new-folder'>&#128193; New "
    "folder</button>"
    "<button type='button' class='btn btn-secondary btn-compact' id='fm-upload-open'>&#128228; Upload "
    "/ ZIP</button>"
    "<button type='button' class='btn btn-secondary btn-compact' id='fm-details-open'>&#128270; "
    "Selected item</button>"
    "<button type='button' class='btn btn-secondary btn-compact' id='fm-editor-open'>&#9998; Text "
    "editor</button>"
    "<div class='fm-path' id='fm-path'>/</div></div>"
    "<div class='fm-table-wrap' id='fm-table-wrap'><table class='fm-table'><thead><tr><th>Name</th>"
    "<th>Type</th><th>Size</th></tr></thead><tbody id='fm-list'><tr><td colspan='3'>Loading...</td>"
    "</tr></tbody></table></div>"
    "<div class='fm-status' id='fm-status'></div></div></section>"
    "<div class='fm-context' id='fm-context'>"
    "<button type='button' data-act='details'>&#128270; Selected item</button>"
    "<button type='button' data-act='upload'>&#128228; Upload to this folder</button>"
    "<button type='button' data-act='editor'>&#9998; Text editor</button>"
    "<div class='fm-sep' data-sep='1'></div>"
    "<button type='button' data-act='open'>&#128194; Open folder</button>"
    "<button type='button' data-act='download'>&#11015;&#65039; Download</button>"
    "<button type='button' data-act='rename'>&#9999;&#65039; Rename</button>"
    "<button type='button' data-act='delete' class='fm-danger'>&#128465;&#65039; Delete</button>"
    "</div>"
    "<div class='fm-backdrop' id='fm-backdrop'><div class='fm-modal' id='fm-modal'>"
    "<div class='fm-modal-head'><h3 id='fm-modal-title'>Popup</h3><button type='button' "
    "class='btn btn-secondary btn-compact' id='fm-modal-close'>&times;</button></div>"
    "<div id='fm-modal-body'></div></div></div>";

// Keeps the listing in `st`, reloads it from /api/files/list for each folder, and posts rename,
// delete, mkdir and save as URL-encoded forms; an upload goes as multipart with extract=1 when the
// box is ticked or the name ends in .zip. A row marked actionable false shows only the details and
// upload actions, and the API's error text reaches the status line through the thrown Error.
const char kFileManagerScript[] =
    "<script>(function(){"
    "var st={dir:'/',parent:'/',items:[],sel:null,editPath:''};"
    "function $(id){return document.getElementById(id);}"
    "function esc(s){return String(s).replace(/[&<>\"']/g,function(c){return {'&':'&amp;','<':'&lt;',"
    "'>':'&gt;','\"':'&quot;',\"'\":'&#39;'}[c];});}"
    "function bytesText(n){if(n>=1048576)return (n/1048576).toFixed(2)+' MB';"
    "if(n>=1024)return (n/1024).toFixed(1)+' KB';return n+' B';}"
    "function status(t,kind){var s=$('fm-status');s.textContent=t||'';"
    "s.className='fm-status'+(kind?' '+kind:'');}"
    "function api(url,opts){opts=opts||{};opts.cache='no-store';"
    "return fetch(url,opts).then(function(r){return r.text().then(function(t){var j;"
    "try{j=JSON.parse(t);}catch(e){j={ok:r.ok,error:t};}"
    "if(!r.ok||!j.ok)throw new Error(j.error||('HTTP '+r.status));return j;});});}"
    "function form(fields){return Object.keys(fields).map(function(k){"
    "return encodeURIComponent(k)+'='+encodeURIComponent(fields[k]);}).join('&');}"
    "function post(url,fields){return api(url,{method:'POST',headers:{'Content-Type':"
    "'application/x-www-form-urlencoded;charset=UTF-8'},body:form(fields||{})});}"
    "function q(p){return encodeURIComponent(p);}"
    "function load(dir){status('Loading...');"
    "return api('/api/files/list?p='+q(dir)).then(function(j){st.dir=j.path;st.parent=j.parent||'/';"
    "st.items=j.items||[];st.sel=null;draw();status('');}).catch(function(e){status(e.message,'bad');});}"
    "function draw(){$('fm-path').textContent=st.dir;var body=$('fm-list');"
    "if(!st.items.length){body.innerHTML=\"<tr data-empty='1'><td colspan='3'>Folder is empty. "
    "Right-click here to upload or create content.</td></tr>\";return;}"
    "st.items.sort(function(a,b){if(a.dir!==b.dir)return a.dir?-1:1;return a.name.localeCompare(b.name);});"
    "body.innerHTML=st.items.map(function(it,i){return \"<tr data-i='\"+i+\"'\"+"
    "(st.sel===it?\" class='fm-selected'\":'')+'><td>'+(it.dir?'&#128193; ':'&#128196; ')+esc(it.name)+"
    "'</td><td>'+(it.dir?'Folder':'File')+'</td><td>'+esc(it.sizeText)+'</td></tr>';}).join('');}"
    "function rowItem(el){var tr=el&&el.closest?el.closest('tr[data-i]'):null;"
    "return tr?st.items[+tr.getAttribute('data-i')]:null;}"
    // Rows stay in place while selecting, so a double click lands on one row.
    "function select(it){st.sel=it;$('fm-list').querySelectorAll('tr[data-i]').forEach(function(tr){"
    "tr.classList.toggle('fm-selected',st.items[+tr.getAttribute('data-i')]===it);});}"
    "function closeMenu(){$('fm-context').classList.remove('open');}"
    "function reachable(it){return !!it&&it.actionable!==false;}"
    "function openMenu(x,y,it){var m=$('fm-context');var r=reachable(it);"
    "var show={details:!!it,upload:true,editor:r&&!it.dir,open:r&&it.dir,"
    "download:r&&!it.dir,rename:r,'delete':r};"
    "m.querySelectorAll('button').forEach(function(b){b.style.display=show[b.getAttribute('data-act')]?"
    "'block':'none';});m.querySelector('[data-sep]').style.display=it?'block':'none';"
    "m.style.left=Math.max(8,Math.min(x,window.innerWidth-245))+'px';"
    "m.style.top=Math.max(8,Math.min(y,window.innerHeight-310))+'px';m.classList.add('open');}"
    "function modal(title,html,wide){$('fm-modal-title').textContent=title;$('fm-modal-body').innerHTML=html;"
    "$('fm-modal').className='fm-modal'+(wide?' wide':'');$('fm-backdrop').classList.add('open');}"
    "function closeModal(){$('fm-backdrop').classList.remove('open');}"
    "function details(){var it=st.sel;if(!it){status('Select a file or folder first.','bad');return;}"
    "var h=\"<div class='fm-kv'><div>Name</div><div>\"+esc(it.name)+'</div><div>Path</div><div>'+"
    "esc(it.path)+'</div><div>Type</div><div>'+(it.dir?'Folder':'File')+'</div><div>Size</div><div>'+"
    "esc(it.sizeText)+\"</div></div><div class='fm-actions'>\";"
    "if(!reachable(it)){modal('Selected item',h+\"<div class='mini-note'>This name cannot be "
    "opened, renamed or deleted from the browser.</div></div>\",false);return;}"
    "if(it.dir)h+=\"<button type='button' class='btn btn-secondary btn-compact' data-do='open'>Open</button>\";"
    "else h+=\"<button type='button' class='btn btn-secondary btn-compact' data-do='download'>Download"
    "</button><button type='button' class='btn btn-secondary btn-compact' data-do='editor'>Edit text"
    "</button>\";"
    "h+=\"<button type='button' class='btn btn-secondary btn-compact' data-do='rename'>Rename</button>"
    "<button type='button' class='btn btn-secondary btn-compact' data-do='delete'>Delete</button></div>\";"
    "modal('Selected item',h,false);}"
    "function uploadPopup(){modal('Upload to this folder',\"<form id='fm-upload-form' "
    "class='fm-upload-box' enctype='multipart/form-data'><div class='mini-note' style='margin:0 0 12px'>"
    "Destination: <span class='mono'>\"+esc(st.dir)+\"</span></div><input type='file' name='file' "
    "id='fm-upload-file' accept='.zip,*/*' required><label><input type='checkbox' id='fm-upload-extract'>"
    "Extract .zip package into this SD folder after upload. The uploaded .zip itself is removed after "
    "extraction.</label><button type='submit' class='btn'>Upload</button><div class='mini-note'>Normal "
    "uploads overwrite a file with the same name. ZIP extraction supports regular stored/deflated ZIP "
    "files, creates folders, blocks unsafe paths like <span class='mono'>../</span>, and overwrites "
    "matching files.</div><div class='fm-status' id='fm-upload-status'></div></form>\",false);"
    "var f=$('fm-upload-file');f.addEventListener('change',function(){"
    "if(f.files.length&&/\\.zip$/i.test(f.files[0].name))$('fm-upload-extract').checked=true;});"
    "$('fm-upload-form').addEventListener('submit',function(e){e.preventDefault();"
    "var s=$('fm-upload-status');if(!f.files.length){s.textContent='Choose a file first.';"
    "s.className='fm-status bad';return;}var file=f.files[0];"
    "var zip=$('fm-upload-extract').checked||/\\.zip$/i.test(file.name);"
    "s.className='fm-status';s.textContent=zip?'Uploading ZIP package...':'Uploading...';"
    "var data=new FormData();data.append('file',file,file.name);"
    "api('/api/files/upload?dir='+q(st.dir)+'&extract='+(zip?'1':'0'),{method:'POST',body:data})"
    ".then(function(j){s.className='fm-status good';s.textContent=j.extracted?('Extracted '+j.files+"
    "' file(s), '+j.dirs+' folder(s), '+bytesText(j.bytes)+' into '+st.dir+'.'):('Uploaded '+j.path+'.');"
    "f.value='';load(st.dir);}).catch(function(err){s.className='fm-status bad';s.textContent=err.message;});});}"
    "function editor(){var it=st.sel;if(!it||it.dir){status('Select a file to edit.','bad');return;}"
    "var path=it.path;st.editPath=path;modal('Text editor',\"<div class='mini-note' id='fm-edit-note' "
    "style='margin:0 0 10px'>Editing \"+esc(path)+\". Max browser edit size: 64 KB.</div><textarea "
    "class='fm-editor' id='fm-editor' placeholder='Loading...'></textarea><div class='fm-actions' "
    "style='margin-top:12px'><button type='button' class='btn' id='fm-save'>Save file</button></div>"
    "<div class='fm-status' id='fm-edit-status'></div>\",true);"
    "var es=$('fm-edit-status');"
    "fetch('/api/files/read?p='+q(path),{cache:'no-store'}).then(function(r){return r.text().then("
    "function(t){if(!r.ok){es.className='fm-status bad';es.textContent=t;return;}"
    "$('fm-editor').value=t;$('fm-edit-note').textContent='Editing '+path;});});"
    "$('fm-save').addEventListener('click',function(){es.className='fm-status';es.textContent='Saving...';"
    "post('/api/files/save?p='+q(path),{content:$('fm-editor').value}).then(function(){"
    "es.className='fm-status good';es.textContent='Saved '+path;load(st.dir);}).catch(function(err){"
    "es.className='fm-status bad';es.textContent=err.message;});});}"
    "function download(){var it=st.sel;if(!it||it.dir){status('Select a file to download.','bad');return;}"
    "window.location.href='/api/files/download?p='+q(it.path);}"
    "function del(){var it=st.sel;if(!it)return;var path=it.path;if(!confirm('Delete '+path+' ?'))return;"
    "post('/api/files/delete?p='+q(path)).then(function(){"
    "if(st.editPath===path)st.editPath='';closeModal();"
    "return load(st.dir).then(function(){status('Deleted '+path,'good');});}).catch(function(e){"
    "status(e.message,'bad');});}"
    "function newFolder(){var name=prompt('New folder name');if(!name)return;"
    "post('/api/files/mkdir',{dir:st.dir,name:name}).then(function(){load(st.dir);}).catch(function(e){"
    "status(e.message,'bad');});}"
    "function rename(){var it=st.sel;if(!it)return;var name=prompt('New name',it.name);"
    "if(!name||name===it.name)return;post('/api/files/rename',{p:it.path,name:name}).then(function(){"
    "closeModal();load(st.dir);}).catch(function(e){status(e.message,'bad');});}"
    "function act(a){closeMenu();var it=st.sel;"
    "if(a==='details')details();else if(a==='upload')uploadPopup();else if(a==='editor')editor();"
    "else if(a==='open'){if(it&&it.dir)load(it.path);}else if(a==='download')download();"
    "else if(a==='rename')rename();else if(a==='delete')del();}"
    "$('fm-up').addEventListener('click',function(){load(st.parent);});"
    "$('fm-refresh').addEventListener('click',function(){load(st.dir);});"
    "$('fm-new-folder').addEventListener('click',newFolder);"
    "$('fm-upload-open').addEventListener('click',uploadPopup);"
    "$('fm-details-open').addEventListener('click',details);"
    "$('fm-editor-open').addEventListener('click',editor);"
    "$('fm-modal-close').addEventListener('click',closeModal);"
    "$('fm-backdrop').addEventListener('click',function(e){if(e.target===$('fm-backdrop'))closeModal();});"
    "$('fm-modal-body').addEventListener('click',function(e){var b=e.target.closest('[data-do]');"
    "if(b){var a=b.getAttribute('data-do');if(a==='open'){closeModal();}act(a);}});"
    "$('fm-context').addEventListener('click',function(e){var b=e.target.closest('[data-act]');"
    "if(b)act(b.getAttribute('data-act'));});"
    "var list=$('fm-list');"
    "list.addEventListener('click',function(e){var it=rowItem(e.target);if(it)select(it);});"
    "list.addEventListener('dblclick',function(e){var it=rowItem(e.target);if(!it)return;select(it);"
    "if(!reachable(it))return;"
    "if(it.dir)load(it.path);else editor();});"
    "$('fm-table-wrap').addEventListener('contextmenu',function(e){e.preventDefault();"
    "var it=rowItem(e.target);select(it);"
    "e.stopPropagation();openMenu(e.clientX,e.clientY,it);});"
    "document.addEventListener('click',function(e){if(!e.target.closest('#fm-context'))closeMenu();});"
    "document.addEventListener('keydown',function(e){if(e.key==='Escape'){closeMenu();closeModal();}});"
    "load('/');"
    "})();</script>";

}  // namespace

// Sends the whole page in one response: frame top, style, markup, script and frame bottom,
// concatenated into a single String.
void handleFileManagerPage() {
  String page = pageTop("&#128193; SD file explorer", "files",
                        "Browse the SD card in a full-width table. Right-click anywhere for "
                        "selected-item actions, ZIP package upload/extract and the text editor popup.");
  // Reserved up front so the large constant pieces are appended without repeated growth.
  page.reserve(52000);
  page += kFileManagerStyle;
  page += kFileManagerMarkup;
  page += kFileManagerScript;
  page += pageBottom();
  server.send(200, "text/html", page);
}

// Drops every queued extraction without answering its ticket, closes the current upload file
// uncommitted and returns every upload global and flag to its initial value.
void resetFileManagerUploads() {
  extractionQueue().clear();
  fileManagerUploadFile.close();
  fileManagerUploadPath = String();
  fileManagerUploadDir = String();
  fileManagerUploadName = String();
  fileManagerUploadError = String();
  fileManagerUploadBytes = 0;
  fileManagerUploadExtractZip = false;
  uploadSeenThisRequest = false;
  uploadErrorStatus = 500;
}
