/** A post author's or commenter's initials on their avatar colour. */
import { AuthorAvatar } from "../messaging/rendering/author-avatar";
import { avatarColors } from "../messaging/rendering/authors";
import { personInitials } from "./records";

export interface PersonAvatarProps {
  userId: string;
  firstName: string;
  lastName: string;
  currentUserId: string | null;
  size?: "xs" | "md";
  className?: string;
}

export function PersonAvatar({ userId, firstName, lastName, currentUserId, size = "md", className }: PersonAvatarProps) {
  return (
    <AuthorAvatar
      initials={personInitials(firstName, lastName)}
      colors={avatarColors(userId, currentUserId)}
      size={size}
      className={className}
    />
  );
}
