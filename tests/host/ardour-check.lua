-- The plug-in in a real host: Ardour, headless with its dummy backend, driven through Ardour's
-- own controls. Run by scripts/ardour-check.sh through ardour7-lua, once per phase:
--   ardour7-lua ardour-check.lua prepare FORMAT WORK   session with the WAV, plug-in inserted,
--                                                       stepped parameters, latency, settings saved
--   ardour7-lua ardour-check.lua export FORMAT WORK    Ardour's export of the saved session
--   ardour7-lua ardour-check.lua verify FORMAT WORK    reloaded values, the exported audio and,
--                                                       for vst2, a program change
-- FORMAT is vst3 or vst2. WORK holds drums.wav (48 kHz stereo) and FORMAT-reference.wav (the
-- same settings rendered by the command-line host); the export lands in FORMAT-export.wav.
-- Every finding goes to WORK/FORMAT-PHASE.result; its last line is "ok" or "failed", written
-- before the session closes (Ardour 7.3 may crash while it tears down; see the shell script).

local phase, format, work = arg[1], arg[2], arg[3]
local sessionName = "check-" .. tostring(format)
local sessionDir = tostring(work) .. "/" .. sessionName
local resultPath = string.format("%s/%s-%s.result", work, format, phase)
local out = assert(io.open(resultPath, "w"))
local failures = 0

local function report(...)
  local line = string.format(...)
  print(line)
  out:write(line, "\n")
  out:flush()
end

local function fail(...)
  failures = failures + 1
  report("FAIL: " .. string.format(...))
end

local function check(cond, ...)
  if not cond then fail(...) end
  return cond
end

-- ---- The plug-in's parameters as its users know them -------------------------------------

local DIVISIONS = {"1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64", "1/128", "1/256", "1/512"}
local MODIFIERS = {"N", "D", "T"}
local ONOFF = {"off", "on"}
local PARAMS = { -- index order; texts for enums and bools; stepped for every int, enum and bool
  {name = "Input Gain", min = -30, max = 30, step = 0.1},
  {name = "Output Gain", min = -30, max = 30, step = 0.1},
  {name = "Threshold", min = -60, max = 0, step = 0.1},
  {name = "Ratio", min = 1, max = 20, step = 0.1},
  {name = "Attack", min = 0, max = 9, step = 1, texts = DIVISIONS},
  {name = "Attack mod.", min = 0, max = 2, step = 1, texts = MODIFIERS},
  {name = "Release", min = 0, max = 9, step = 1, texts = DIVISIONS},
  {name = "Release mod.", min = 0, max = 2, step = 1, texts = MODIFIERS},
  {name = "Knee", min = 0, max = 1, step = 0.01},
  {name = "Feedback Compressor", min = 0, max = 1, step = 1, texts = ONOFF},
  {name = "RMS", min = 0, max = 1, step = 1, texts = ONOFF},
  {name = "Tempo Multiplier", min = 0, max = 2, step = 1, texts = {"0.5", "1", "2"}},
  {name = "Sidechain", min = 0, max = 1, step = 1, texts = {"Internal", "External"}},
  {name = "Sidechain filter frequency", min = 20, max = 1000, step = 1},
  {name = "Unlink L/R", min = 0, max = 1, step = 1, texts = ONOFF},
  {name = "Dry/Wet", min = 0, max = 100, step = 1},
  {name = "Oversample", min = 0, max = 4, step = 1, texts = {"None", "2x", "4x", "8x", "16x"}},
  {name = "Tempo", min = 10, max = 400, step = 1, stepped = true},
  {name = "Tempo Mode", min = 0, max = 2, step = 1, texts = {"Sync to DAW", "Manual", "Detect"}},
}
local kThreshold, kRatio, kOversample, kTempo, kTempoMode = 2, 3, 16, 17, 18
local DEFAULTS = {0, 0, 0, 1, 2, 0, 2, 0, 0.5, 0, 0, 1, 0, 20, 0, 100, 2, 120, 0}
local LATENCY = {0, 4, 5, 5, 5} -- samples, per "Oversample" value
-- Program 14, "DB - DRUM BUSS  (using 8 dB of GR)", as its values land after rounding to the steps.
local PROGRAM, PROGRAM_VALUES = 14, {0, 8.0, -26.3, 4.0, 7, 0, 5, 0, 0.80, 0, 0, 1, 0, 20, 0, 50, 4, 130, 0}

local function param(i) return PARAMS[i + 1] end
local function isStepped(p) return p.texts ~= nil or p.stepped end

local function snap(p, v)
  local s = math.floor((v - p.min) / p.step + 0.5) * p.step + p.min
  return math.max(p.min, math.min(p.max, s))
end

local function text(p, v)
  if p.texts then return p.texts[math.floor(v - p.min + 0.5) + 1] or string.format("?%g", v) end
  if p.step >= 1 then return string.format("%d", math.floor(v + 0.5)) end
  return string.format(p.step >= 0.1 and "%.1f" or "%.2f", v)
end

-- ---- Ardour's side ----------------------------------------------------------------------------

-- Short cycles: every control change below waits for one (see Plugin:set).
local function startEngine()
  AudioEngine:set_backend("None (Dummy)", "", "")
  AudioEngine:set_buffer_size(128)
  AudioEngine:start(false)
  return AudioEngine:running()
end

local function pluginType()
  return format == "vst3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LXVST
end

local Plugin = {} -- the inserted processor and Ardour's view of its parameters
Plugin.__index = Plugin

function Plugin.wrap(proc)
  local self = setmetatable({proc = proc, plug = proc:to_insert():plugin(0), desc = {}}, Plugin)
  for i = 0, #PARAMS - 1 do
    local _, pd = self.plug:get_parameter_descriptor(i, ARDOUR.ParameterDescriptor())
    self.desc[i] = {label = pd[2].label, lower = pd[2].lower, upper = pd[2].upper}
  end
  return self
end

function Plugin:control(i)
  return self.proc:to_automatable():automation_control(
    Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, i), false)
end

-- Ardour's controls run over the range the plug-in describes; a value goes in at its place
-- along that range. Ardour 7.3 hands a VST3 processor only the first of several changes of one
-- parameter made within one process cycle, so each change gets a cycle of its own.
function Plugin:set(i, v)
  local p, d = param(i), self.desc[i]
  local c = d.lower + (v - p.min) / (p.max - p.min) * (d.upper - d.lower)
  self:control(i):set_value(c, PBD.GroupControlDisposition.NoGroup)
  ARDOUR.LuaAPI.wait_for_process_callback(1, 1000)
end

-- What the plug-in itself holds, through Ardour's plug-in interface, in the plug-in's units.
-- Ardour hands on a VST2's getParameter, which is normalised whatever the range it was told, and
-- a VST3's value in the plug-in's own plain units.
function Plugin:get(i)
  local p, d = param(i), self.desc[i]
  local r = ARDOUR.LuaAPI.get_processor_param(self.proc, i, true)
  local lower, upper = d.lower, d.upper
  if format == "vst2" then lower, upper = 0, 1 end
  return snap(p, p.min + (r - lower) / (upper - lower) * (p.max - p.min))
end

function Plugin:latency() return self.proc:to_insert():signal_latency() end

local function waitFor(cond, seconds)
  local deadline = ARDOUR.LuaAPI.monotonic_time() + seconds * 1e6
  repeat
    if cond() then return true end
    ARDOUR.LuaAPI.usleep(10000)
  until ARDOUR.LuaAPI.monotonic_time() > deadline
  return cond()
end

-- ---- WAV files (RIFF, PCM 16/24/32 or float 32) -------------------------------------------

local function readWav(path)
  local f = io.open(path, "rb")
  if not f then return nil, "cannot open " .. path end
  local data = f:read("a")
  f:close()
  if data:sub(1, 4) ~= "RIFF" or data:sub(9, 12) ~= "WAVE" then return nil, path .. " is no WAV file" end
  local pos, fmt, body = 13, nil, nil
  while pos + 8 <= #data do
    local id, size = data:sub(pos, pos + 3), string.unpack("<I4", data, pos + 4)
    if id == "fmt " then
      local tag, channels, rate, _, _, bits = string.unpack("<I2I2I4I4I2I2", data, pos + 8)
      if tag == 0xFFFE then tag = string.unpack("<I2", data, pos + 32) end
      fmt = {tag = tag, channels = channels, rate = rate, bits = bits}
    elseif id == "data" then
      body = {first = pos + 8, size = math.min(size, #data - pos - 7)}
    end
    pos = pos + 8 + size + (size % 2)
  end
  if not fmt or not body then return nil, path .. " has no fmt or data chunk" end
  local code
  if fmt.tag == 3 and fmt.bits == 32 then code = "f"
  elseif fmt.tag == 1 and fmt.bits == 16 then code = "i2"
  elseif fmt.tag == 1 and fmt.bits == 24 then code = "i3"
  elseif fmt.tag == 1 and fmt.bits == 32 then code = "i4"
  else return nil, string.format("%s: unsupported format %d/%d bits", path, fmt.tag, fmt.bits) end
  local scale = code == "f" and 1 or 1 / (2 ^ (fmt.bits - 1))
  local bytes = fmt.bits // 8
  local n = body.size // (bytes * fmt.channels)
  local ch = {}
  for c = 1, fmt.channels do ch[c] = {} end
  local batch = 256
  local p, frame = body.first, 0
  while frame < n do
    local k = math.min(batch, n - frame)
    local vals = {string.unpack("<" .. string.rep(code, k * fmt.channels), data, p)}
    p = vals[#vals]
    for j = 0, k - 1 do
      for c = 1, fmt.channels do ch[c][frame + j + 1] = vals[j * fmt.channels + c] * scale end
    end
    frame = frame + k
  end
  return {rate = fmt.rate, frames = n, ch = ch}
end

local function rmsDb(w)
  local sum, count, nan = 0, 0, 0
  for c = 1, #w.ch do
    for _, x in ipairs(w.ch[c]) do
      if x ~= x or x == math.huge or x == -math.huge then nan = nan + 1 else sum = sum + x * x end
      count = count + 1
    end
  end
  return 10 * math.log(sum / math.max(count, 1) + 1e-30, 10), nan
end

-- The lag (in samples, within +-maxLag) at which b best matches a: positive when b is late.
local function offset(a, b, maxLag)
  local best, bestLag = -math.huge, 0
  local x, y = a.ch[1], b.ch[1]
  local n = math.min(#x, #y)
  for lag = -maxLag, maxLag do
    local s = 0
    for i = math.max(1, 1 - lag), math.min(n, n - lag) do s = s + x[i] * y[i + lag] end
    if s > best then best, bestLag = s, lag end
  end
  return bestLag
end

-- ---- The session -------------------------------------------------------------------------------

-- luasession cannot import audio, so the stereo WAV enters the saved session as Ardour itself
-- writes a recorded region: one source per channel, a whole-file region, a region in the
-- track's playlist and the session range. Times are superclock ticks (282240000 a second).
local function placeWav(wavPath, frames)
  local file = string.format("%s/%s.ardour", sessionDir, sessionName)
  local f = assert(io.open(file, "r"))
  local xml = f:read("a")
  f:close()
  local counter = tonumber(xml:match('id%-counter="(%d+)"'))
  if not counter then return false, "no id-counter in " .. file end
  local id = function(k) return tostring(counter + k) end
  xml = xml:gsub('id%-counter="%d+"', 'id-counter="' .. (counter + 10) .. '"', 1)
  local length = string.format("a%d", frames * (282240000 // 48000))
  local src = '    <Source name="drums.wav" type="audio" flags="" id="%s" captured-for="drums" channel="%d" origin="" gain="1"/>\n'
  local sources = "  <Sources>\n" .. src:format(id(1), 0) .. src:format(id(2), 1) .. "  </Sources>"
  local region = '<Region name="%s" muted="0" opaque="1" locked="0" video-locked="0" automatic="%d" whole-file="%d" import="0" external="0" sync-marked="0" left-of-split="0" right-of-split="0" hidden="0" position-locked="0" valid-transients="0" start="a0" length="' ..
    length .. '@a0" sync-position="a0" ancestral-start="a0" ancestral-length="a0@a0" stretch="1" shift="1" layering-index="0" tags="" contents="0" envelope-active="0" default-fade-in="0" default-fade-out="0" fade-in-active="1" fade-out-active="1" scale-amplitude="1" id="%s" type="audio" first-edit="nothing" source-0="' ..
    id(1) .. '" source-1="' .. id(2) .. '" master-source-0="' .. id(1) .. '" master-source-1="' .. id(2) .. '" channels="2"/>'
  local n
  xml, n = xml:gsub("  <Sources/>", sources, 1)
  if n ~= 1 then return false, "no empty <Sources/> in " .. file end
  xml, n = xml:gsub("  <Regions/>", "  <Regions>\n    " .. region:format("drums", 1, 1, id(3)) .. "\n  </Regions>", 1)
  if n ~= 1 then return false, "no empty <Regions/> in " .. file end
  xml, n = xml:gsub("  <Locations/>", '  <Locations>\n    <Location id="' .. id(5) .. '" name="session" start="a0" end="' ..
    length .. '" flags="IsSessionRange" locked="0" timestamp="0" cue="0"/>\n  </Locations>', 1)
  if n ~= 1 then return false, "no empty <Locations/> in " .. file end
  xml, n = xml:gsub('(<Playlist [^>]- name="drums" [^>]-)/>', function(head)
    return head .. ">\n      " .. region:format("drums.1", 0, 0, id(4)) .. "\n    </Playlist>"
  end, 1)
  if n ~= 1 then return false, "no empty playlist \"drums\" in " .. file end
  local audiofiles = string.format("%s/interchange/%s/audiofiles/drums.wav", sessionDir, sessionName)
  local i, o = io.open(wavPath, "rb"), io.open(audiofiles, "wb")
  if not i or not o then return false, "cannot copy " .. wavPath .. " to " .. audiofiles end
  o:write(i:read("a"))
  i:close()
  o:close()
  f = assert(io.open(file, "w"))
  f:write(xml)
  f:close()
  return true
end

local function findPlugin()
  local track = Session:route_by_name("drums")
  if track:isnil() then return nil, "no track \"drums\"" end
  local proc = track:nth_plugin(0)
  if proc:isnil() or proc:to_insert():isnil() then return nil, "no plug-in on the track" end
  return Plugin.wrap(proc)
end

local function regionFrames()
  local track = Session:route_by_name("drums"):to_track()
  local frames = 0
  for r in track:playlist():region_list():iter() do frames = frames + r:length():samples() end
  return frames
end

-- ---- The checks --------------------------------------------------------------------------------

local function checkNames(pl)
  for i = 0, #PARAMS - 1 do
    check(pl.desc[i].label == param(i).name, "parameter %d is called \"%s\" in Ardour, not \"%s\"", i,
      pl.desc[i].label, param(i).name)
  end
end

local function checkSteppedParameters(pl)
  report("stepped parameters set through Ardour's controls (parameter | value set | value read):")
  local rows, wrong = 0, 0
  for i = 0, #PARAMS - 1 do
    local p = param(i)
    if isStepped(p) then
      -- The tempo modes that follow a tempo write it back from the audio thread.
      if i == kTempo then pl:set(kTempoMode, 1) end
      for v = p.min, p.max, p.step do
        pl:set(i, v)
        local got = pl:get(i)
        local equal = math.abs(got - v) < 1e-6
        rows = rows + 1
        if not equal then wrong = wrong + 1 end
        -- Tempo has 391 values: the table shows its ends, a few between and its first mismatches.
        if i ~= kTempo or (not equal and wrong <= 10) or v <= 12 or v >= 398 or v % 97 == 0 then
          report("  %-20s | %-11s | %-11s %s", p.name, text(p, v), text(p, got), equal and "" or "<- differs")
        end
      end
      pl:set(i, DEFAULTS[i + 1])
    end
  end
  check(wrong == 0, "%d of %d stepped values read back differently", wrong, rows)
  report("stepped values checked: %d, equal: %d", rows, rows - wrong)
end

local function checkLatency(pl)
  for v = 0, 4 do
    pl:set(kOversample, v)
    local want = LATENCY[v + 1]
    -- The plug-in applies a new oversampling on its 20 ms timer and then reports the latency.
    waitFor(function() return pl:latency() == want end, 3)
    local got = pl:latency()
    report("latency with \"Oversample\" %-4s: %d samples (expected %d)", text(param(kOversample), v), got, want)
    check(got == want, "latency with \"Oversample\" %s is %d samples, expected %d", text(param(kOversample), v), got, want)
  end
end

local function setDefaults(pl)
  for i = 0, #PARAMS - 1 do pl:set(i, DEFAULTS[i + 1]) end
end

local function valuesPath() return string.format("%s/%s-values.txt", work, format) end

-- Ardour's objects must be gone before their session closes: each step that holds some runs in
-- a function of its own, and the garbage is collected before closing.
local function closeSession()
  collectgarbage()
  collectgarbage()
  close_session()
end

-- Ardour connects a new track to the master bus from a thread of its own, maybe after the
-- session is saved; the check connects it itself.
local function outputsConnected()
  local out, master = Session:route_by_name("drums"):output(), Session:master_out():input()
  for c = 0, 1 do
    if not out:nth(c):connected_to(master:nth(c):name()) then return false end
  end
  return true
end

local function addTrack()
  local tracks = Session:new_audio_track(2, 2, nil, 1, "drums", ARDOUR.PresentationInfo.max_order,
    ARDOUR.TrackMode.Normal, true, false)
  if not check(tracks:size() == 1, "no stereo track was created") then return end
  local out, master = tracks:front():output(), Session:master_out():input()
  for c = 0, 1 do out:nth(c):connect(master:nth(c):name()) end
  check(outputsConnected(), "the track's outputs could not be connected to the master bus")
end

local function insertAndCheck(frames)
  check(Session:nominal_sample_rate() == 48000, "session rate %d, not 48000", Session:nominal_sample_rate())
  check(regionFrames() == frames, "the track holds %d samples, the WAV %d", regionFrames(), frames)
  check(outputsConnected(), "the track's outputs are not connected to the master bus")
  local proc = ARDOUR.LuaAPI.new_plugin(Session, "TarvicOrvantis", pluginType(), "")
  if not check(not proc:isnil(), "Ardour knows no %s plug-in \"TarvicOrvantis\"", format) then return end
  local track = Session:route_by_name("drums")
  check(track:add_processor_by_index(proc, 0, nil, true) == 0, "the plug-in could not be inserted")
  local pl = Plugin.wrap(proc)
  report("%s plug-in \"%s\" inserted on a stereo track holding %d samples at %d Hz", format, pl.plug:name(),
    regionFrames(), Session:nominal_sample_rate())
  checkNames(pl)
  checkSteppedParameters(pl)
  setDefaults(pl)
  checkLatency(pl)

  -- What the export runs with: the default "Oversample" (4x) and its latency, and compression.
  setDefaults(pl)
  pl:set(kThreshold, -30)
  pl:set(kRatio, 4)
  waitFor(function() return pl:latency() == LATENCY[3] end, 3)
  check(pl:get(kThreshold) == -30 and pl:get(kRatio) == 4, "Threshold/Ratio read %g/%g, not -30/4",
    pl:get(kThreshold), pl:get(kRatio))
  local f = assert(io.open(valuesPath(), "w"))
  for i = 0, #PARAMS - 1 do f:write(string.format("%d %.17g\n", i, pl:get(i))) end
  f:close()
end

local function prepare()
  if not check(startEngine(), "Ardour's dummy backend did not start") then return end
  create_session(sessionDir, sessionName, 48000)
  if not check(Session ~= nil, "no session was created in %s", sessionDir) then return end
  addTrack()
  Session:save_state("", false, false, false, false, false)
  closeSession()

  local wav, err = readWav(work .. "/drums.wav")
  if not check(wav, "test WAV: %s", tostring(err)) then return end
  check(wav.rate == 48000 and #wav.ch == 2, "test WAV is %d Hz with %d channels, not 48000 Hz stereo", wav.rate, #wav.ch)
  local ok, why = placeWav(work .. "/drums.wav", wav.frames)
  if not check(ok, "the WAV could not be placed in the session: %s", tostring(why)) then return end

  load_session(sessionDir, sessionName)
  if not check(Session ~= nil, "the session did not load again") then return end
  insertAndCheck(wav.frames)
  Session:save_state("", false, false, false, false, false)
end

local function checkReload(pl)
  local f = io.open(valuesPath(), "r")
  if not check(f, "no saved values in %s", valuesPath()) then return end
  local differ = 0
  for line in f:lines() do
    local i, v = line:match("^(%d+) (%S+)$")
    i, v = tonumber(i), tonumber(v)
    local got = pl:get(i)
    if math.abs(got - v) > 1e-6 then
      differ = differ + 1
      fail("after reload \"%s\" is %s, saved as %s", param(i).name, text(param(i), got), text(param(i), v))
    end
  end
  f:close()
  report("parameters after save and reload: %d differ", differ)
end

local function checkExport()
  local dry, e1 = readWav(work .. "/drums.wav")
  local wet, e2 = readWav(string.format("%s/%s-export.wav", work, format))
  local ref, e3 = readWav(string.format("%s/%s-reference.wav", work, format))
  if not check(dry and wet and ref, "WAV: %s", tostring(e1 or e2 or e3)) then return end
  check(wet.rate == 48000 and #wet.ch == 2, "export is %d Hz with %d channels", wet.rate, #wet.ch)
  check(wet.frames == dry.frames, "export holds %d samples, the track %d", wet.frames, dry.frames)
  local dryDb = rmsDb(dry)
  local wetDb, nan = rmsDb(wet)
  local refDb = rmsDb(ref)
  local lag = offset(dry, wet, 64)
  report("export: RMS %.2f dBFS (track %.2f dBFS, command-line host %.2f dBFS), %d NaN or infinite samples, offset %d samples",
    wetDb, dryDb, refDb, nan, lag)
  check(nan == 0, "the export holds %d NaN or infinite samples", nan)
  check(lag == 0, "the export is offset by %d samples from the track", lag)
  check(wetDb < dryDb - 1, "Threshold -30 dB / Ratio 4 lowered the RMS by only %.2f dB", dryDb - wetDb)
  check(math.abs(wetDb - refDb) < 0.5, "the export's RMS %.2f dBFS is not the command-line host's %.2f dBFS",
    wetDb, refDb)
end

local function checkProgramChange(pl)
  local preset = pl.plug:preset_by_uri(string.format("VST:%s:%04d", pl.plug:unique_id(), PROGRAM))
  if not check(preset and preset.valid, "Ardour lists no program %d", PROGRAM) then return end
  check(pl.plug:load_preset(preset), "Ardour could not load program \"%s\"", preset.label)
  local differ, compared = 0, 0
  for i = 0, #PARAMS - 1 do
    local want, got = PROGRAM_VALUES[i + 1], pl:get(i)
    -- In "Sync to DAW" the audio thread writes the host's tempo into "Tempo" at once.
    local follows = i == kTempo and PROGRAM_VALUES[kTempoMode + 1] == 0
    if not follows then compared = compared + 1 end
    if not follows and math.abs(got - want) > 1e-6 then
      differ = differ + 1
      fail("program \"%s\": \"%s\" is %s, not %s", preset.label, param(i).name, text(param(i), got), text(param(i), want))
    end
  end
  report("program change to \"%s\": %d of %d values differ (\"Tempo\" follows the host)", preset.label, differ, compared)
end

-- The preset "Float WAV for the host check" (32-bit float, no dither, no normalising), placed
-- in Ardour's configuration by the shell script.
local EXPORT_PRESET = "9d6f3c1e-8a2b-4c5d-b7e8-1f2a3b4c5d6e"

local function exportSession()
  local pl, why = findPlugin()
  if not check(pl, "before the export: %s", tostring(why)) then return end
  waitFor(function() return pl:latency() == LATENCY[3] end, 3)
  local folder = string.format("%s/%s-export", work, format)
  local e = Session:simple_export()
  e:set_name(format .. "-export")
  e:set_folder(folder)
  e:set_range(Session:current_start_sample(), Session:current_end_sample())
  if not check(e:set_preset(EXPORT_PRESET), "Ardour has no export preset %s", EXPORT_PRESET) then return end
  check(e:check_outputs(), "Ardour finds nothing to export")
  check(e:run_export(), "Ardour's export failed")
  -- The file is named after the preset's fields; it is the one WAV in the folder.
  local target = string.format("%s/%s-export.wav", work, format)
  local found = false
  for _, name in ipairs({format .. "-export.wav", "export.wav"}) do
    if os.rename(folder .. "/" .. name, target) then found = true end
  end
  check(found, "the export wrote no WAV file in %s", folder)
  report("exported %s with \"Oversample\" at 4x (latency %d samples)", target, pl:latency())
end

local function export()
  if not check(startEngine(), "Ardour's dummy backend did not start") then return end
  load_session(sessionDir, sessionName)
  if not check(Session ~= nil, "the saved session did not load") then return end
  exportSession()
end

local function checkReloaded()
  check(outputsConnected(), "after reload the track's outputs are not connected to the master bus")
  local pl, why = findPlugin()
  if not check(pl, "after reload: %s", tostring(why)) then return end
  checkReload(pl)
  if format == "vst2" then checkProgramChange(pl) end
end

local function verify()
  checkExport()
  if not check(startEngine(), "Ardour's dummy backend did not start") then return end
  load_session(sessionDir, sessionName)
  if not check(Session ~= nil, "the saved session did not load") then return end
  checkReloaded()
end

local phases = {prepare = prepare, export = export, verify = verify}
local ok, err = pcall(phases[phase] or function() error("no phase " .. tostring(phase)) end)
if not ok then fail("script error: %s", tostring(err)) end
out:write(failures == 0 and "ok\n" or "failed\n")
out:close()
if Session ~= nil then closeSession() end
