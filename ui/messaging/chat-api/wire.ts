/** The chat service's records; they live in ui/shared/wire.ts so that every layer can import them. */
export type { Channel, WireMessage } from "../../shared/wire";
