export { VoiceRecorderButton } from "./voice-recorder-dialog";
