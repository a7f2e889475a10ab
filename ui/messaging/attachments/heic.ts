/**
 * HEIC and HEIF photos are turned into JPEG before they are uploaded, since
 * neither browsers nor WebKitGTK show them. The converter is loaded on first use.
 */
const HEIC_TYPES = new Set(["image/heic", "image/heif"]);
const HEIC_NAME = /\.(heic|heif)$/i;

export function isHeic(file: { type: string; name: string }): boolean {
  return HEIC_TYPES.has(file.type.trim().toLowerCase()) || HEIC_NAME.test(file.name);
}

/** The name of the converted photo: the extension becomes ".jpg"; a blank name gets one made from the time. */
export function jpegName(name: string, now: number = Date.now()): string {
  if (name.trim() === "") return `image-${now}.jpg`;
  return HEIC_NAME.test(name) ? name.replace(HEIC_NAME, ".jpg") : `${name}.jpg`;
}

export type HeicConverter = (blob: Blob) => Promise<Blob | null>;

/** Converts a HEIC file to a JPEG file with the same modification time. */
export async function convertHeic(file: File, convert: HeicConverter, now: number = Date.now()): Promise<File> {
  const jpeg = await convert(file);
  if (!jpeg) throw new Error("Could not convert HEIC image to JPEG.");
  return new File([jpeg], jpegName(file.name, now), { type: "image/jpeg", lastModified: file.lastModified || now });
}
